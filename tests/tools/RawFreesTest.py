#!/usr/bin/env python3
"""tools/rawfrees on small planted trees: a raw free beyond the list fails, named by file and line;
the owners' own folder, tests, comments, strings and members of the same name are not raw frees;
a list above what is left fails until --update lowers it, and --update never raises it."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'tools', 'rawfrees')

_planted = []


def tearDownModule():
    for root in _planted:
        shutil.rmtree(root, ignore_errors=True)


def plant(files, allowed=''):
    root = tempfile.mkdtemp(prefix='rawfrees-')
    _planted.append(root)
    files = dict(files)
    files['tools/rawfrees.allowed'] = allowed
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(textwrap.dedent(text))
    return root


def run(root, *extra):
    r = subprocess.run([sys.executable, SCRIPT, '--root', root, *extra], capture_output=True, text=True)
    return r.returncode, r.stdout


CODE = """\
    void F(HANDLE h, HKEY k) {
      CloseHandle(h);
      ::RegCloseKey(k);
    }
    """


class RawFrees(unittest.TestCase):
    def test_surplus_fails_named_by_line(self):
        root = plant({'fileops/a.cpp': CODE}, 'fileops/a.cpp CloseHandle 1\n')
        code, out = run(root)
        self.assertEqual(code, 1)
        self.assertIn('fileops/a.cpp:3', out)
        self.assertIn('RegCloseKey', out)
        self.assertNotIn('CloseHandle() where', out)

    def test_what_is_not_a_raw_free(self):
        root = plant({
            'platform/rtl/Handles.h': 'void Free(HANDLE V) { CloseHandle(V); }\n',
            'tests/x/T.cpp': 'void T() { FindClose(h); }\n',
            'panel/p.cpp': '''\
                // CloseHandle(h) in a comment
                /* DeleteObject(b);
                   ReleaseDC(w, dc); */
                const wchar_t* S = L"FreeLibrary(m)";
                void G() { Model.DeleteObject(1); Tree->FindClose(); MyCloseHandle(h); }
                ''',
        })
        self.assertEqual(run(root), (0, 'rawfrees: 0 raw frees outside platform/rtl, 0 problem(s)\n'))

    def test_list_only_shrinks(self):
        listed = 'fileops/a.cpp CloseHandle 3\nfileops/a.cpp RegCloseKey 1\nfileops/gone.cpp FindClose 2\n'
        root = plant({'fileops/a.cpp': CODE}, listed)
        code, out = run(root)
        self.assertEqual(code, 1)
        self.assertIn('--update', out)
        self.assertEqual(run(root, '--update')[0], 0)
        with open(os.path.join(root, 'tools/rawfrees.allowed')) as f:
            lines = [l for l in f.read().splitlines() if not l.startswith('#')]
        self.assertEqual(lines, ['fileops/a.cpp CloseHandle 1', 'fileops/a.cpp RegCloseKey 1'])
        self.assertEqual(run(root)[0], 0)
        # A new free is not written into the list by --update.
        with open(os.path.join(root, 'fileops/a.cpp'), 'a') as f:
            f.write('void H(HMODULE m) { FreeLibrary(m); }\n')
        code, out = run(root, '--update')
        self.assertEqual(code, 1)
        self.assertIn('fileops/a.cpp:5', out)
        self.assertEqual(run(root)[0], 1)


if __name__ == '__main__':
    unittest.main()
