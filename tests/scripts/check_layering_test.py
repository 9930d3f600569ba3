#!/usr/bin/env python3
"""The layering checker (scripts/check-layering.py) run on a small tree of two libraries, "low"
and "high" (high depends on low): the clean tree passes, and each kind of fault fails with the
place it stands."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layering.py")

CLEAN_TREE = {
    "CMakeLists.txt": "kx_library(low FOLDERS low DEPS Qt6::Core)  # the floor\n"
                      "kx_library(high FOLDERS high high/parts DEPS kx_low)\n",
    "low/Low.h": "#pragma once\n",
    "low/Low_p.h": "#pragma once\n",
    "low/detail/Impl.h": "#pragma once\n",
    "low/Low.cpp": '#include "low/Low.h"\n#include "low/Low_p.h"\n#include "low/detail/Impl.h"\n',
    "high/High.h": '#pragma once\n#include "low/Low.h"\n',
    "high/High.cpp": '#include "high/High.h"\n\n#include "high/parts/Part.h"\n',
    "high/parts/Part.h": '#pragma once\n#include "high/High.h"\n',
    "tests/low/LowTest.cpp": '#include "low/Low_p.h"\n#include "high/High.h"\n',
    "app/main.cpp": '#include "high/High.h"\n#include "low/Low.h"\n',
}


class CheckLayering(unittest.TestCase):
    def run_checker(self, changes, via_environment=False):
        """Runs the checker on the clean tree with the changes (path -> text, appended to the
        file); gives its exit code and standard output."""
        root = tempfile.mkdtemp(prefix="kx-layering-")
        self.addCleanup(shutil.rmtree, root)
        files = dict(CLEAN_TREE)
        for path, text in changes.items():
            files[path] = files.get(path, "") + text
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        env = dict(os.environ)
        env.pop("KX_LAYERING_ROOT", None)
        args = [sys.executable, CHECKER]
        if via_environment:
            env["KX_LAYERING_ROOT"] = root
        else:
            args.append(root)
        done = subprocess.run(args, env=env, capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_the_clean_tree_passes(self):
        for via_environment in (False, True):
            code, out = self.run_checker({}, via_environment)
            self.assertEqual((code, out), (0, "layering: ok\n"))

    def test_each_fault_fails_naming_its_place(self):
        cases = [
            ("an include from the lower layer to the higher one",
             {"low/Low.cpp": '#include "high/High.h"\n'},
             "low/Low.cpp:4: high/High.h: kx_low does not depend on kx_high"),
            ("a header of the lower layer including a sub-folder of the higher one",
             {"low/Low.h": '#include "high/parts/Part.h"\n'},
             "low/Low.h:2: high/parts/Part.h: kx_low does not depend on kx_high"),
            ("a source in a folder that no kx_library names",
             {"misc/Tool.cpp": '#include "low/Low.h"\n'},
             "misc/Tool.cpp: its folder misc/ is in no kx_library"),
            ("a source in a sub-folder of a library folder",
             {"low/extra/More.h": "#pragma once\n"},
             "low/extra/More.h: its folder low/extra/ is in no kx_library"),
            ("a private header included from another folder",
             {"high/High.cpp": '#include "low/Low_p.h"\n'},
             "high/High.cpp:4: low/Low_p.h: private header of low/"),
            ("a header of a detail folder included from another folder",
             {"app/main.cpp": '#include "low/detail/Impl.h"\n'},
             "app/main.cpp:3: low/detail/Impl.h: private header of low/"),
        ]
        for name, changes, fault in cases:
            with self.subTest(name):
                code, out = self.run_checker(changes)
                self.assertEqual(code, 1)
                self.assertEqual(out.splitlines(), [fault])


if __name__ == "__main__":
    unittest.main()
