#!/usr/bin/env python3
"""Fails unless the options a program's --help lists are the options its manual page
describes: the long and short options that begin an entry of the help (or stand in its
usage lines) against those in the tags of the page's entries (the line after each .TP).

Usage: help_matches_man.py PROGRAM MANPAGE
"""

import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])")


def help_options(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    name = program.rsplit("/", 1)[-1]
    found = set()
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("Usage:") or stripped.startswith(name + " "):
            found.update(OPTION.findall(stripped))
            continue
        entry = re.match(r"\s+((?:-[a-zA-Z], )?--[a-z][a-z0-9-]*)", line)
        if entry:
            found.update(OPTION.findall(entry.group(1)))
    return found


def man_options(page):
    lines = open(page, encoding="utf-8").read().splitlines()
    found = set()
    for i, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            tag = lines[i + 1].replace("\\-", "-")
            tag = re.sub(r"\\f[BIRP]", "", tag)
            found.update(OPTION.findall(tag))
    return found


def main():
    program, page = sys.argv[1], sys.argv[2]
    in_help, in_page = help_options(program), man_options(page)
    ok = True
    for option in sorted(in_help - in_page):
        print("%s --help lists %s, the manual page %s does not" % (program, option, page))
        ok = False
    for option in sorted(in_page - in_help):
        print("the manual page %s describes %s, %s --help does not" % (page, option, program))
        ok = False
    if not in_help:
        print("no options found in %s --help" % program)
        ok = False
    print("%s: %s" % (page, " ".join(sorted(in_help))))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
