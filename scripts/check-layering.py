#!/usr/bin/env python3
"""Keeps the folder layering of the code base true.

Each code folder belongs to one library, declared in a CMakeLists.txt as
kx_library(NAME FOLDERS folder... DEPS target...). Three rules are checked over every C++ source:

1. A source of a library includes headers only of its own library and of the libraries that
   its kx_library line names under DEPS. The declared dependencies are the rule: a library that
   is reachable only through another one must be named too when it is included, so that each
   line in CMakeLists.txt says what its folder uses. Tests (tests/) and the programs (app/) are
   not libraries and may include any library.
2. A private header (a name ending in "_p.h", or any header under a "detail/" folder) is
   included only from its own folder. A test folder tests/F may also include the private
   headers of the library that folder F belongs to, since it tests them.
3. Every source outside tests/ and app/ lies in a folder that a kx_library names (a "detail/"
   folder belongs to the folder above it): kx_library does not look into sub-folders, so a
   source anywhere else would be built by no library and checked by no rule.

Lists every fault as file:line (file for rule 3) and fails when there is one.

Usage: check-layering.py [ROOT]; the tree to check is ROOT, else $KX_LAYERING_ROOT, else the
tree this script lies in.
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Folders whose sources belong to no library.
NON_LIBRARY = ("tests", "app")


def tree_root(argv):
    if len(argv) > 1:
        return os.path.abspath(argv[1])
    if os.environ.get("KX_LAYERING_ROOT"):
        return os.path.abspath(os.environ["KX_LAYERING_ROOT"])
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def listed_files(root, patterns):
    """The tree's files matching the patterns: those git knows and does not ignore, or every file
    when the tree is no git work tree of its own."""
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=root, capture_output=True, text=True)
    if top.returncode == 0 and os.path.realpath(top.stdout.strip()) == os.path.realpath(root):
        listed = subprocess.run(
            ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--"] + patterns,
            cwd=root, check=True, capture_output=True, text=True).stdout.split("\n")
        return [p for p in listed if p and os.path.isfile(os.path.join(root, p))]
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if any(re.fullmatch(p.replace(".", r"\.").replace("*", ".*"), name) for p in patterns):
                found.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return found


def libraries(root):
    """Maps each folder to its library, and each library to the libraries it may include."""
    folder_library, deps = {}, {}
    for path in listed_files(root, ["CMakeLists.txt", "*/CMakeLists.txt"]):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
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


def private_owner(header):
    """The folder whose private header this is, or None for a public header."""
    folder = os.path.dirname(header)
    parts = folder.split("/")
    if "detail" in parts:
        return "/".join(parts[: parts.index("detail")])
    if header.endswith("_p.h"):
        return folder
    return None


def library_of(folder, folder_library):
    """The library a folder belongs to: its own, or for a detail/ folder that of the one above."""
    own = folder_library.get(folder)
    if own is None and "detail" in folder.split("/"):
        parts = folder.split("/")
        own = folder_library.get("/".join(parts[: parts.index("detail")]))
    return own


def check(root):
    folder_library, deps = libraries(root)
    library_folders = {}
    for folder, library in folder_library.items():
        library_folders.setdefault(library, set()).add(folder)
    faults = []
    for path in listed_files(root, ["*.cpp", "*.h"]):
        folder = os.path.dirname(path)
        own = library_of(folder, folder_library)
        if own is None and path.split("/")[0] not in NON_LIBRARY:
            faults.append(f"{path}: its folder {folder or '.'}/ is in no kx_library")
        tested = set()
        if path.startswith("tests/"):
            tested_library = folder_library.get(folder[len("tests/"):])
            tested = library_folders.get(tested_library, set())
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                where = f"{path}:{number}: {header}"
                owner = private_owner(header)
                if owner is not None and owner != folder and owner not in tested:
                    faults.append(f"{where}: private header of {owner}/")
                target = library_of(os.path.dirname(header), folder_library)
                if own is not None and target is not None and target != own and target not in deps[own]:
                    faults.append(f"{where}: kx_{own} does not depend on kx_{target}")
    return faults


def main(argv):
    faults = check(tree_root(argv))
    for fault in faults:
        print(fault)
    if faults:
        print("Sources that break the folder layering (see scripts/check-layering.py).", file=sys.stderr)
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
