#!/usr/bin/env python3
"""Applies the list of functions over the readability budget to clang-tidy's output for one unit.

    scripts/lintbudget.py LOG [USED]

The budget is .clang-tidy's readability-function-size and readability-function-cognitive-complexity.
Functions written before the budget that exceed it are listed in scripts/lint-budget, one a line:
"<file> <function>", where <function> is the name clang-tidy reports, or "Suite.Name" for the body
of a gtest TEST. A finding of the budget about a listed function is dropped, with its notes; every
other finding stays. Prints what stays and exits 0 when no finding is left, 1 otherwise (also when
the log holds no finding at all: clang-tidy then failed for another reason). With USED, appends
the entries that were met to that file, so that a run over every unit can name the entries that
no longer match anything and are to be taken off the list.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUDGET_CHECKS = {"readability-function-size", "readability-function-cognitive-complexity"}
DIAGNOSTIC = re.compile(r"^(?P<file>[^\s:][^:]*):(?P<line>\d+):\d+: (?:warning|error): (?P<text>.*) \[(?P<checks>[^\]]+)\]$")
FUNCTION = re.compile(r"^function '(?P<name>[^']+)' (?:exceeds recommended size|has cognitive complexity)")
TEST_MACRO = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")


def read_exceptions():
    entries = set()
    path = os.path.join(ROOT, "scripts", "lint-budget")
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            line = line.split("#", 1)[0].strip()
            if line:
                file, function = line.split(None, 1)
                entries.add((file, function.strip()))
    return entries


def blocks(lines):
    """The log cut into findings: each a diagnostic line with the lines that follow it, up to the
    next diagnostic (its excerpt, its notes and theirs). Lines before the first are left out."""
    found = []
    for line in lines:
        if DIAGNOSTIC.match(line):
            found.append([line])
        elif found:
            found[-1].append(line)
    return found


def budget_entry(block):
    """The (file, function) a budget finding names, or None for any other finding."""
    m = DIAGNOSTIC.match(block[0])
    checks = {c for c in m.group("checks").split(",") if not c.startswith("-")}
    function = FUNCTION.match(m.group("text"))
    if not checks or not checks <= BUDGET_CHECKS or not function:
        return None
    name = function.group("name")
    if name == "TestBody" and len(block) > 1:
        test = TEST_MACRO.search(block[1])
        if test:
            name = test.group(1) + "." + test.group(2)
    return os.path.relpath(os.path.abspath(m.group("file")), ROOT), name


def main():
    lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
    exceptions = read_exceptions()
    kept, used = [], set()
    findings = blocks(lines)
    for block in findings:
        entry = budget_entry(block)
        if entry in exceptions:
            used.add(entry)
            continue
        kept.append(block)
    if len(sys.argv) > 2 and used:
        with open(sys.argv[2], "a", encoding="utf-8") as out:
            out.writelines(f"{file} {function}\n" for file, function in sorted(used))
    for block in kept:
        print("\n".join(block))
    return 0 if findings and not kept else 1


if __name__ == "__main__":
    sys.exit(main())
