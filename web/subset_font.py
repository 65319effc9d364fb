#!/usr/bin/python3
"""Writes the page's font: DejaVu Sans Mono cut down to the glyphs of code page 437.

Usage: subset_font.py CP437_SOURCE FONT OUTPUT

CP437_SOURCE is platform/cp437.cpp, whose table names the Unicode character of every byte.
Where fontTools is missing the whole font is copied: the page works the same, only larger.
"""
import re
import shutil
import sys


def main():
    table_source, font, output = sys.argv[1:4]
    text = open(table_source, encoding="utf-8").read()
    table = re.search(r"kCp437 = \{(.*?)\};", text, re.S).group(1)
    code_points = sorted({int(h, 16) for h in re.findall(r"0x([0-9A-Fa-f]{4})", table)})
    if len(code_points) < 200:
        sys.exit("subset_font: cannot read the code page table in " + table_source)
    try:
        from fontTools import subset
    except ImportError:
        print("subset_font: fontTools is not installed; the page carries the whole font")
        shutil.copyfile(font, output)
        return
    options = subset.Options()
    options.drop_tables += ["FFTM"]
    loaded = subset.load_font(font, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=code_points)
    subsetter.subset(loaded)
    subset.save_font(loaded, output, options)


if __name__ == "__main__":
    main()
