#!/usr/bin/env python3
"""make_readme.py README.md README.txt.in VERSION README.txt

Writes the README for Windows users from its template: the version, and the table of result
codes taken from the section "Result codes" of the developers' README.md, which is the table's
one home. The text has Windows line ends. Fails when README.md has no such table.
"""
import re
import sys
import textwrap


def result_codes(readme):
    """The rows (code, meaning) of the table under "## Result codes"."""
    section = re.search(r"^## Result codes\n(.*?)(?=^## )", readme, re.S | re.M)
    if section is None:
        sys.exit("make_readme.py: README.md has no section 'Result codes'")
    rows = []
    for line in section.group(1).splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 3 and re.fullmatch(r"9\d{3}", cells[0]):
            rows.append((cells[0], cells[2].replace("`", "")))
    if not rows:
        sys.exit("make_readme.py: README.md's section 'Result codes' has no table of codes")
    return rows


def code_table(rows):
    lines = []
    for code, meaning in rows:
        lines += textwrap.wrap(meaning, width=84, initial_indent="  %s  " % code,
                               subsequent_indent=" " * 8, break_on_hyphens=False)
    return "\n".join(lines)


def main():
    readme_path, template_path, version, output_path = sys.argv[1:5]
    with open(readme_path, encoding="utf-8") as readme:
        table = code_table(result_codes(readme.read()))
    with open(template_path, encoding="utf-8") as template:
        text = template.read()
    text = (text.replace("@TARN_VERSION_UNDERLINE@", "=" * len(version))
            .replace("@TARN_VERSION@", version)
            .replace("@TARN_RESULT_CODES@", table))
    # Windows-1252, as Notepad on every Windows version reads a file without a byte-order mark.
    with open(output_path, "w", encoding="cp1252", newline="\r\n") as output:
        output.write(text)
        output.flush()


main()
