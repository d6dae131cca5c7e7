#!/usr/bin/env python3
"""The docs held to project() VERSION: every version the pages name is the one the
build has. A file name or soname of the plug-in (libfly_spritetrail.so.N or
.so.N.N.N, or a bare `.so.N`), a version resource (N.N.N or N.N.N.N), an image
version (N.N) and `project(... VERSION N.N.N)` must read as this version, so a
new version leaves no page naming the old one.

usage: docs_version.py VERSION PAGE...
Prints each stale mention as FILE:LINE and answers 1 when there is one."""
import re
import sys


def main():
    version, pages = sys.argv[1], sys.argv[2:]
    major, minor, patch = version.split(".")
    want = {
        # what a pattern's number must read as
        "soname": {major, version},
        "resource": {version, version + ".0"},
        "image": {major + "." + minor},
    }
    patterns = [
        # the module's own library only: another's soname (libGL.so.1) has its own numbers
        ("soname", re.compile(r"fly_spritetrail\.so\.(\d+(?:\.\d+\.\d+)?)\b")),
        ("resource", re.compile(r"version resource (\d+\.\d+\.\d+)")),
        ("resource", re.compile(r"VERSION (\d+\.\d+\.\d+)\)")),
        ("resource", re.compile(r"resource \((\d+\.\d+\.\d+\.\d+)")),
        ("image", re.compile(r"image version (\d+\.\d+)\b")),
    ]
    stale = 0
    seen = 0
    for page in pages:
        with open(page, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for kind, pattern in patterns:
                    for found in pattern.findall(line):
                        seen += 1
                        if found not in want[kind]:
                            print(f"{page}:{number}: names version {found}, not {version}: {line.strip()}")
                            stale += 1
    if seen == 0:
        print("docs_version: no page names a version; the check reads nothing")
        return 1
    print(f"docs_version: {seen} mentions of the version, {stale} stale")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
