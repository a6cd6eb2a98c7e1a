"""Prints what a real XLSX reader sees in a workbook, as JSON, for the host tests.

Usage: read_workbook.py PATH [--sheet NAME] [--out FILE]. Without --sheet the
first sheet is read. With --out the JSON (or the reader's complaint) goes to
that file instead, written whole or not at all: the Windows build's tests,
under Wine, start this reader without a pipe to read from.
"""
import argparse
import json
import os
import re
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

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def read_string_table(xml_source):
    """The shared strings as a spreadsheet program reads them: "_xHHHH_" is
    the character U+HHHH, so "_x005F_" is an underscore. (openpyxl 3.0 only
    drops "x005F_" and leaves every other escape as it stands.)"""
    from openpyxl.cell.text import Text
    from openpyxl.xml.constants import SHEET_MAIN_NS
    from openpyxl.xml.functions import iterparse

    strings = []
    tag = "{%s}si" % SHEET_MAIN_NS
    for _, node in iterparse(xml_source):
        if node.tag == tag:
            text = Text.from_tree(node).content
            strings.append(ESCAPE.sub(lambda match: chr(int(match.group(1), 16)), text))
            node.clear()
    return strings


try:
    import openpyxl
    import openpyxl.reader.excel

    openpyxl.reader.excel.read_string_table = read_string_table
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
