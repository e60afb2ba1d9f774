#!/usr/bin/env python3
"""check_readme.py QUORVIX_H README.md README.txt VERSION

The result codes agree in their three places: the QUORVIX_E_ codes of the library's header,
the table of the developers' README.md, and the table of README.txt for Windows users, with the
same meanings in the same order. README.txt names the version, has Windows line ends, reads in
code page 1252 and has no placeholder left.
"""
import re
import sys


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    header_path, readme_path, text_path, version = sys.argv[1:5]
    with open(header_path, encoding="utf-8") as header:
        header_codes = re.findall(r"^#define QUORVIX_E_\w+ (9\d{3})\b", header.read(), re.M)
    with open(readme_path, encoding="utf-8") as readme:
        rows = re.findall(r"^\| (9\d{3}) \| `QUORVIX_E_\w+` \| (.*) \|$", readme.read(), re.M)
    with open(text_path, "rb") as text_file:
        raw = text_file.read()
    if b"\n" in raw.replace(b"\r\n", b""):
        fail("README.txt has line ends other than CR LF")
    text = raw.decode("cp1252").replace("\r\n", "\n")
    section = re.search(r"^Result codes\n-+\n(.*?)\n\n[A-Z]", text, re.S | re.M)
    if section is None:
        fail("README.txt has no section 'Result codes'")
    entries = re.findall(r"^  (9\d{3})  (.*?)(?=^  9\d{3}  |\Z)", section.group(1) + "\n",
                         re.S | re.M)

    readme_codes = [code for code, _ in rows]
    text_codes = [code for code, _ in entries]
    if not header_codes or header_codes != readme_codes:
        fail("quorvix.h has the codes %s, README.md's table %s" % (header_codes, readme_codes))
    if text_codes != readme_codes:
        fail("README.txt has the codes %s, README.md's table %s" % (text_codes, readme_codes))
    for (code, meaning), (_, shown) in zip(rows, entries):
        if " ".join(meaning.replace("`", "").split()) != " ".join(shown.split()):
            fail("%s means '%s' in README.md, '%s' in README.txt" % (code, meaning, shown))
    if "@" in re.sub(r"\S+@\S+", "", text) or "@TARN" in text:
        fail("README.txt has a placeholder left")
    if version not in text:
        fail("README.txt does not name version %s" % version)
    print("the %d result codes agree in quorvix.h, README.md and README.txt" % len(header_codes))


main()
