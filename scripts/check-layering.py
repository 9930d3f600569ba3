#!/usr/bin/env python3
"""Keeps the folder layering of the code base true.

Each code folder belongs to one library, declared in CMakeLists.txt as
kx_library(NAME FOLDERS folder... DEPS target...). Two rules are checked over every C++ source:

1. A source of a library includes headers only of its own library and of the libraries that
   its kx_library line names under DEPS. The declared dependencies are the rule: a library that
   is reachable only through another one must be named too when it is included, so that each
   line in CMakeLists.txt says what its folder uses. Tests (tests/) and the program (app/) are
   not libraries and may include any library.
2. A private header (a name ending in "_p.h", or any header under a "detail/" folder) is
   included only from its own folder. A test folder tests/F may also include the private
   headers of the library that folder F belongs to, since it tests them.

Lists every offending include as file:line and fails when there is one.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def libraries():
    """Maps each folder to its library, and each library to the libraries it may include."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    folder_library, deps = {}, {}
    for body in re.findall(r"\bkx_library\s*\(([^)]*)\)", text):
        words = body.split()
        name, section = words[0], None
        deps[name] = set()
        for word in words[1:]:
            if word in ("FOLDERS", "DEPS"):
                section = word
            elif section == "FOLDERS":
                folder_library[word.strip("/")] = name
            elif section == "DEPS" and word.startswith("kx_"):
                deps[name].add(word[3:])
    return folder_library, deps


def sources():
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--", "*.cpp", "*.h"],
        cwd=ROOT, check=True, capture_output=True, text=True).stdout.split("\n")
    return [p for p in listed if p and os.path.isfile(os.path.join(ROOT, p))]


def private_owner(header):
    """The folder whose private header this is, or None for a public header."""
    folder = os.path.dirname(header)
    parts = folder.split("/")
    if "detail" in parts:
        return "/".join(parts[: parts.index("detail")])
    if header.endswith("_p.h"):
        return folder
    return None


def main():
    folder_library, deps = libraries()
    library_folders = {}
    for folder, library in folder_library.items():
        library_folders.setdefault(library, set()).add(folder)
    faults = []
    for path in sources():
        folder = os.path.dirname(path)
        own = folder_library.get(folder)
        if own is None and "/detail" in folder:
            own = folder_library.get(folder[: folder.index("/detail")])
        tested = set()
        if path.startswith("tests/"):
            tested_library = folder_library.get(folder[len("tests/"):])
            tested = library_folders.get(tested_library, set())
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                where = f"{path}:{number}: {header}"
                owner = private_owner(header)
                if owner is not None and owner != folder and owner not in tested:
                    faults.append(f"{where}: private header of {owner}/")
                target = folder_library.get(os.path.dirname(header))
                if target is None and private_owner(header) is not None:
                    target = folder_library.get(private_owner(header))
                if own is not None and target is not None and target != own and target not in deps[own]:
                    faults.append(f"{where}: kx_{own} does not depend on kx_{target}")
    for fault in faults:
        print(fault)
    if faults:
        print("Includes that break the folder layering (see scripts/check-layering.py).", file=sys.stderr)
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
