#!/usr/bin/env python3
"""Keeps the clang build of the tree (the README's fuzz build) free of warnings, cheaply.

Compiles a few translation units with clang++ and the warnings as errors, syntax and warnings
only (-fsyntax-only): a fuzz target, whose headers span the server's libraries; the units in which
clang once found what g++ does not warn about; and, in a git checkout, the units that the branch
changes against main (committed or not; the last changed of them when there are many). The compile lines are those of the build folder (its
compile_commands.json) with clang++ in place of the compiler. It is no second build; it takes
seconds. Without clang++ it says so and exits with 77, which CTest counts as skipped.

Usage: check-clang.py BUILD_DIR
"""
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

SKIPPED = 77

# Units that clang once refused while g++ built them, and a fuzz target whose headers span the
# server's libraries (relative to the source tree).
KNOWN = [
    "imaging/FlateCodedImage.cpp",
    "tests/server/RichTextJobsCupsTest.cpp",
    "tests/fuzz/mail_page.cpp",
]
# The most units the branch's change adds, the ones changed last first: enough for a change of the
# usual size, and the check stays within a minute.
MOST_CHANGED = 12


def changed_units(root):
    """The C++ units the branch changes against main: committed since their common ancestor, or not
    yet committed; none outside a git checkout or without a main branch."""
    def git(*args):
        result = subprocess.run(["git", "-C", root, *args], capture_output=True, text=True)
        return result.stdout.split() if result.returncode == 0 else None

    base = git("merge-base", "HEAD", "main")
    if not base:
        return set()
    names = (git("diff", "--name-only", "--diff-filter=AMR", base[0], "--", "*.cpp") or []) + (
        git("ls-files", "--others", "--exclude-standard", "--", "*.cpp") or [])
    paths = [os.path.join(root, name) for name in names if os.path.exists(os.path.join(root, name))]
    paths.sort(key=os.path.getmtime, reverse=True)
    return set(paths[:MOST_CHANGED])


def clang_line(entry, clang):
    """The unit's compile line for clang++: warnings as errors, syntax only, no output file."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [clang, "-fsyntax-only", "-Werror", "-Wno-unknown-warning-option"]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    clang = shutil.which("clang++")
    if not clang:
        print("clang: clang++ is not installed, the check is skipped")
        return SKIPPED
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    wanted = {os.path.join(root, name) for name in KNOWN}
    changed = changed_units(root)
    units = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if (path in wanted or path in changed) and path not in units:
            units[path] = entry
    missing = sorted(wanted - set(units))
    if missing:
        print("clang: not in the build's compile commands: " + ", ".join(missing), file=sys.stderr)
        return 1

    def check(item):
        path, entry = item
        result = subprocess.run(clang_line(entry, clang), cwd=entry["directory"], capture_output=True, text=True)
        return path, result.returncode, result.stderr

    failed = 0
    jobs = int(os.environ.get("KX_JOBS", "0") or 0) or os.cpu_count() or 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, errors in pool.map(check, sorted(units.items())):
            if code != 0:
                failed += 1
                print(f"clang: {os.path.relpath(path, root)}\n{errors}", file=sys.stderr)
    if failed:
        print(f"clang: {failed} of {len(units)} units do not build with clang++ -Werror", file=sys.stderr)
        return 1
    print(f"clang: ok ({len(units)} units)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
