#!/usr/bin/env python3
"""check_resources.py WRESTOOL FILE program|library VERSION

Reads the resources of a Windows program or DLL with wrestool (icoutils) and checks its version
resource (product, file version, description, copyright, file name) and, for the program, its
manifest: asInvoker, system-ppi aware and not per monitor, the supported Windows versions from
Vista to 11, no common controls 6.0. Prints what it found; exits with 1 on the first difference.
"""
import os
import re
import struct
import subprocess
import sys


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def resource(wrestool, path, kind):
    result = subprocess.run([wrestool, "-x", "--raw", "--type=%d" % kind, path],
                            capture_output=True, check=False)
    if result.returncode != 0 or not result.stdout:
        fail("%s has no resource of type %d: %s" % (path, kind, result.stderr.decode()))
    return result.stdout


def version_strings(data):
    """The key and value pairs of the StringFileInfo blocks of a VS_VERSIONINFO."""
    found = {}

    def walk(offset, end, depth):
        while offset + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", data, offset)
            if length == 0:
                break
            key_end = offset + 6
            while data[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = data[offset + 6:key_end].decode("utf-16-le")
            value_start = (key_end + 2 + 3) & ~3
            if kind == 1 and depth == 3:  # a String: its value is text
                text = data[value_start:value_start + 2 * value_length].decode("utf-16-le")
                found[key] = text.rstrip("\0")
                children = value_start + 2 * value_length
            else:
                children = value_start + (value_length if kind == 0 else 2 * value_length)
            walk((children + 3) & ~3, offset + length, depth + 1)
            offset = (offset + length + 3) & ~3

    walk(0, len(data), 0)
    return found


def main():
    wrestool, path, kind, version = sys.argv[1:5]
    name = os.path.basename(path)
    strings = version_strings(resource(wrestool, path, 16))
    expected = {
        "ProductName": "Tarn_Quorvix",
        "ProductVersion": version + ".0",
        "FileVersion": version + ".0",
        "OriginalFilename": name,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            fail("%s: %s is %r, expected %r" % (name, key, strings.get(key), value))
    for key in ("FileDescription", "LegalCopyright"):
        if not strings.get(key):
            fail("%s has no %s" % (name, key))
    if not strings["LegalCopyright"].startswith("Copyright"):
        fail("%s: LegalCopyright is %r" % (name, strings["LegalCopyright"]))
    for key in sorted(strings):
        print("%s: %s = %s" % (name, key, strings[key]))

    if kind != "program":
        return
    manifest = resource(wrestool, path, 24).decode("utf-8")
    checks = [
        (r'<dpiAware[^>]*>\s*true\s*</dpiAware>', True, "dpiAware true"),
        (r'dpiAwareness|PerMonitor', False, "no per-monitor awareness"),
        (r'requestedExecutionLevel level="asInvoker"', True, "asInvoker"),
        (r'name="Microsoft\.Windows\.Common-Controls"', False, "no common controls 6.0"),
    ]
    for pattern, wanted, what in checks:
        if bool(re.search(pattern, manifest)) != wanted:
            fail("%s: the manifest breaks '%s':\n%s" % (name, what, manifest))
    supported = set(re.findall(r'<supportedOS Id="(\{[^}]+\})"', manifest))
    windows = {
        "Vista": "{e2011457-1546-43c5-a5fe-008deee3d3f0}",
        "7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
        "8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
    }
    for version_name, identifier in windows.items():
        if identifier not in supported:
            fail("%s: the manifest does not name Windows %s" % (name, version_name))
    print("%s: manifest system-ppi aware, asInvoker, Windows %s" % (name, ", ".join(windows)))


main()
