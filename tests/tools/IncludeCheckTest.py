#!/usr/bin/env python3
"""tools/includecheck on small planted trees: an upward include fails it, named by file and line,
whether written from the root or relative to the file; allowed arrows, includes within a folder and
headers outside the tree pass; a folder cycle fails unless the table lets it stand."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'tools', 'includecheck')

_planted = []


def tearDownModule():
    for root in _planted:
        shutil.rmtree(root, ignore_errors=True)


TABLE = """\
@low = platform/rtl
foundation -> @low
models/** -> @low foundation
panel -> models/**
"""


def plant(files, table=TABLE):
    """A tree of the given files ({path: text}) and its table; returns the tree's folder."""
    root = tempfile.mkdtemp(prefix='includecheck-')
    _planted.append(root)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(textwrap.dedent(text))
    with open(os.path.join(root, 'allowed'), 'w') as f:
        f.write(table)
    return root


def check(root, table=None):
    r = subprocess.run([sys.executable, SCRIPT, '--root', root, '--table', table or os.path.join(root, 'allowed')],
                       capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


SOUND = {
    'platform/rtl/Str.h': '#pragma once\n#include <string>\n',
    'foundation/Settings.h': '#include "platform/rtl/Str.h"\n#include "Local.h"\n#include "generated/version.h"\n',
    'foundation/Local.h': '#pragma once\n',
    'models/list/List.h': '#include "foundation/Settings.h"\n#include "../../platform/rtl/Str.h"\n',
    'panel/Panel.cpp': '#include "models/list/List.h"\n',
    'build/gen/Out.h': '#include "panel/Panel.cpp"\n',
}


class IncludeCheckTest(unittest.TestCase):
    def test_sound_tree_passes(self):
        rc, out = check(plant(SOUND))
        self.assertEqual(rc, 0, out)
        self.assertIn('0 problem(s)', out)

    def test_upward_include_fails_naming_file_and_line(self):
        cases = [
            # (planted file, its text, the line expected in the output)
            ('foundation/Bad.h', '// a header\n\n#include "models/list/List.h"\n',
             'foundation/Bad.h:3: #include "models/list/List.h" is an arrow foundation -> models/list'),
            # Relative to the file, as the compiler resolves it first.
            ('platform/rtl/Bad.cpp', '#include "../../foundation/Settings.h"\n',
             'platform/rtl/Bad.cpp:1: #include "../../foundation/Settings.h" is an arrow platform/rtl -> foundation'),
            # Panel may include models, but models never panel.
            ('models/list/Bad.cpp', '#include "Extra.h"\n  #  include "panel/Panel.cpp"\n',
             'models/list/Bad.cpp:2: #include "panel/Panel.cpp" is an arrow models/list -> panel'),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                rc, out = check(plant({**SOUND, path: text}))
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_cycle_fails_unless_let_stand(self):
        files = {**SOUND, 'models/a/A.h': '#include "models/b/B.h"\n', 'models/b/B.h': '#include "models/a/A.h"\n'}
        table = TABLE + 'models/a -> models/b\nmodels/b -> models/a\n'
        rc, out = check(plant(files, table))
        self.assertEqual(rc, 1, out)
        self.assertIn('folder cycle: models/a <-> models/b', out)
        rc, out = check(plant(files, table + 'cycle: models/b models/a\n'))
        self.assertEqual(rc, 0, out)

    def test_bad_table_is_an_error(self):
        rc, out = check(plant(SOUND, 'foundation -> @nowhere\n'))
        self.assertEqual(rc, 2, out)
        self.assertIn('@nowhere is not defined', out)

    def test_planted_upward_include_fails_the_real_table(self):
        # The committed table on a copy of two real folders' layout: foundation may not include panel.
        files = {'foundation/Planted.h': '#include "panel/Planted.h"\n', 'panel/Planted.h': '#pragma once\n'}
        rc, out = check(plant(files), os.path.join(ROOT, 'tools', 'includes.allowed'))
        self.assertEqual(rc, 1, out)
        self.assertIn('foundation/Planted.h:1: #include "panel/Planted.h" is an arrow foundation -> panel', out)


if __name__ == '__main__':
    unittest.main(verbosity=2)
