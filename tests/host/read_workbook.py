"""Prints what a real XLSX reader sees in a workbook, as JSON, for the host tests.

Usage: read_workbook.py PATH [--sheet NAME] [--out FILE]. Without --sheet the
first sheet is read. With --out the JSON (or the reader's complaint) goes to
that file instead, written whole or not at all: the Windows build's tests,
under Wine, start this reader without a pipe to read from.
"""
import argparse
import json
import os
import sys
import traceback

arguments = argparse.ArgumentParser()
arguments.add_argument("path")
arguments.add_argument("--sheet")
arguments.add_argument("--out")
options = arguments.parse_args()

if options.out:
    partial = options.out + ".part"
    sys.stdout = sys.stderr = open(partial, "w", encoding="utf-8")

try:
    import openpyxl

    book = openpyxl.load_workbook(options.path)
    sheet = book[options.sheet] if options.sheet else book.worksheets[0]
    rows = [[{"type": cell.data_type, "value": cell.value} for cell in row] for row in sheet.iter_rows()]
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.customWidth}
    print(json.dumps({"sheets": book.sheetnames, "rows": rows, "widths": widths}, ensure_ascii=False))
except Exception:
    traceback.print_exc()
finally:
    if options.out:
        sys.stdout.close()
        os.replace(partial, options.out)
