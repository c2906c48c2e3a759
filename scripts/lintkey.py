#!/usr/bin/env python3
"""Prints the key under which scripts/lint.sh remembers that clang-tidy passed over one unit.

    scripts/lintkey.py BUILD UNIT [CLANG-TIDY ARGUMENT...]

The key is a hash of everything clang-tidy's verdict on the unit depends on:
  - clang-tidy's version and its binary, the arguments lint.sh gives it, and every .clang-tidy
    file it could read (in the folders of the unit and of every file the unit includes, and their
    parents);
  - the unit's compile command from BUILD's compile_commands.json, without the compiler and any
    launcher in front of it;
  - what clang's preprocessor makes of the unit with that command, comments, macro definitions
    and #include lines kept (-CC -dD -dI), so that a changed macro, a NOLINT comment or a
    header that appeared where __has_include looks all change the key;
  - the name and the bytes of every file the unit reads (-MD), so that even a change of
    whitespace in any of them changes it;
  - the entries of the readability budget's exceptions (scripts/lint-budget) that name a file the
    unit reads, and the script that applies them (scripts/lintbudget.py).
The clone's own folder is written as a placeholder, so that a clone in another folder finds the
same keys, but only while the header filter is the path-free '.*' (otherwise the folder is part
of the key). Prints nothing, and exits 1, when the unit cannot be preprocessed: it is then checked.
"""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main():
    build, unit, tidy_args = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    entry = None
    for e in json.load(open(os.path.join(build, "compile_commands.json"))):
        if os.path.normpath(os.path.join(e["directory"], e["file"])) == unit:
            entry = e
            break
    if entry is None:
        return 1
    config = open(os.path.join(root, ".clang-tidy"), encoding="utf-8").read()
    path_free = re.search(r"^HeaderFilterRegex:\s*'\.\*'\s*$", config, re.M) is not None

    def norm(text):
        return text.replace(root, "@ROOT@") if path_free else text

    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # The compiler, and a launcher before it (ccache), are not part of the key: clang's own
    # preprocessor reads the unit below, and a build configured with a launcher must find the
    # keys of one without.
    first_flag = next((i for i, a in enumerate(args) if a.startswith("-")), len(args))
    command, skip = [], False
    for a in args[first_flag:]:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c":
            command.append(a)

    digest = hashlib.sha256()

    def add(label, data):
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        digest.update(label.encode() + b"\0" + str(len(data)).encode() + b"\0" + data)

    tidy = shutil.which("clang-tidy")
    clang = shutil.which("clang++")
    if not tidy or not clang:
        return 1
    add("scheme", "1")
    add("tidy", subprocess.run([tidy, "--version"], capture_output=True, text=True).stdout)
    add("tidy-binary", file_digest(os.path.realpath(tidy)))
    add("tidy-args", "\0".join(tidy_args))
    add("clang", subprocess.run([clang, "--version"], capture_output=True, text=True).stdout)
    add("root", "" if path_free else root)
    add("command", norm("\0".join(command)))

    with tempfile.TemporaryDirectory() as scratch:
        pre, deps = os.path.join(scratch, "unit.i"), os.path.join(scratch, "unit.d")
        done = subprocess.run([clang, *command, "-E", "-CC", "-dD", "-dI", "-MD", "-MF", deps, "-o", pre],
                              cwd=entry["directory"], capture_output=True)
        if done.returncode != 0:
            return 1
        add("preprocessed", norm(open(pre, "rb").read().decode("utf-8", "surrogateescape")))
        text = open(deps, encoding="utf-8", errors="surrogateescape").read().replace("\\\n", " ")
    files = shlex.split(text.split(":", 1)[1]) if ":" in text else []
    folders = set()
    for f in sorted(set(os.path.normpath(os.path.join(entry["directory"], f)) for f in files), key=norm):
        add("file", norm(f) + "\0" + file_digest(f))
        folder = os.path.dirname(f)
        while folder not in folders:
            folders.add(folder)
            folder = os.path.dirname(folder)
    # The readability budget's exceptions for the files the unit reads, and the script that
    # applies them: a unit passes with them, so a changed entry must check it again.
    budget = os.path.join(root, "scripts", "lint-budget")
    add("budget-filter", file_digest(os.path.join(root, "scripts", "lintbudget.py")))
    if os.path.isfile(budget):
        read = {os.path.relpath(os.path.normpath(os.path.join(entry["directory"], f)), root) for f in files}
        for line in open(budget, encoding="utf-8"):
            fields = line.split("#", 1)[0].split(None, 1)
            if fields and fields[0] in read:
                add("budget", " ".join(f.strip() for f in fields))
    for folder in sorted(folders, key=norm):
        config_file = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(config_file):
            add("config", norm(config_file) + "\0" + file_digest(config_file))
    print(digest.hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main())
