"""Prints what a real XLSX reader sees in a workbook, as JSON, for the host tests.

With a second argument the JSON (or the reader's complaint) goes to that file
instead, written whole or not at all: the Windows build's tests, under Wine,
start this reader without a pipe to read from.
"""
import json
import os
import sys
import traceback

if len(sys.argv) > 2:
    partial = sys.argv[2] + ".part"
    sys.stdout = sys.stderr = open(partial, "w", encoding="utf-8")

try:
    import openpyxl

    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    rows = [[{"type": cell.data_type, "value": cell.value} for cell in row] for row in sheet.iter_rows()]
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.customWidth}
    print(json.dumps({"sheets": book.sheetnames, "rows": rows, "widths": widths}, ensure_ascii=False))
except Exception:
    traceback.print_exc()
finally:
    if len(sys.argv) > 2:
        sys.stdout.close()
        os.replace(partial, sys.argv[2])
