"""Prints what a real XLSX reader sees in a workbook, as JSON, for the host tests.

Usage: read_workbook.py PATH [SHEET]; without SHEET the first sheet is read."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book[sys.argv[2]] if len(sys.argv) > 2 else book.worksheets[0]
rows = [[{"type": cell.data_type, "value": cell.value} for cell in row] for row in sheet.iter_rows()]
widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.customWidth}
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "widths": widths}, ensure_ascii=False))
