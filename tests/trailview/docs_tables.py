#!/usr/bin/env python3
"""The docs' parameter tables held to the parameter table: param_tables PAGE prints
the table a page must hold, and the page holds it line for line.

usage: docs_tables.py PARAM_TABLES DOCS_DIR
Answers 1, with the lines that differ, when a page's table is not the printed one."""
import difflib
import subprocess
import sys


def main():
    program, docs = sys.argv[1], sys.argv[2]
    failed = False
    for page in ("trailview", "integration"):
        want = subprocess.run([program, page], check=True, capture_output=True, text=True).stdout
        path = f"{docs}/{page}.md"
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not want.startswith("| ") or want.count("\n") < 10:
            print(f"docs_tables: {program} {page} printed no table")
            failed = True
        elif want not in text:
            header = want.split("\n", 1)[0]
            start = text.find(header)
            have = text[start:start + len(want)] if start >= 0 else ""
            print(f"docs_tables: {path} does not hold the table `{program} {page}` prints; paste it in:")
            sys.stdout.writelines(difflib.unified_diff(have.splitlines(True), want.splitlines(True), path, "printed"))
            failed = True
        else:
            print(f"docs_tables: {path} holds the {want.count(chr(10))} lines printed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
