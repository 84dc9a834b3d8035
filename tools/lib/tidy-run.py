#!/usr/bin/env python3
"""Runs clang-tidy over the sources of one or more compilation databases, each source once, and
prints the findings (tools/tidy drives it).

  tidy-run.py --root DIR --jobs N --cache DIR [--regex RE] DB[:EXTRA-ARGS] ...

A database given as "path:arg1;arg2" hands those arguments to clang-tidy for its sources (the
Windows sources are read as the x86_64 mingw-w64 target). A source is checked from the first
database that lists it. The result of a source is cached under the hash of its preprocessed text,
its compile command, the .clang-tidy file and clang-tidy's version: a source whose text and headers
did not change is not checked again. Prints each finding once, then "tidy: N sources (M from the
cache), K findings"; exit code 1 when any finding or a source that cannot be read.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

FINDING = re.compile(r'(warning|error):')
# The compile command's output and dependency-file options mean nothing to a reader.
DROPPED_WITH_VALUE = {'-o', '-MF', '-MT', '-MQ'}
DROPPED = {'-MD', '-MMD', '-c', '-Winvalid-pch'}


def command_of(entry):
    if 'arguments' in entry:
        return list(entry['arguments'])
    return shlex.split(entry['command'])


def preprocess_argv(entry, extra, source):
    """The entry's compile as clang's preprocessor run: same defines and include paths, with the
    database's extra arguments, written to standard output."""
    argv = command_of(entry)
    out = ['clang++' if source.endswith(('.cpp', '.cc')) else 'clang']
    skip = False
    for a in argv[1:]:
        if skip:
            skip = False
            continue
        if a in DROPPED_WITH_VALUE:
            skip = True
            continue
        if a in DROPPED or a == entry['file'] or a == source:
            continue
        out.append(a)
    # The database's extra arguments as clang-tidy passes them: "--extra-arg-before=" first.
    before = [e.split('=', 1)[1] for e in extra if e.startswith('--extra-arg-before=')]
    after = [e.split('=', 1)[1] for e in extra if e.startswith('--extra-arg=')]
    return [out[0]] + before + out[1:] + after + ['-E', source]


def check(root, db, extra, entry, cache, config_hash):
    source = os.path.normpath(os.path.join(entry.get('directory', ''), entry['file']))
    pre = subprocess.run(preprocess_argv(entry, extra, source), cwd=entry.get('directory') or root,
                         capture_output=True)
    key = hashlib.sha256()
    key.update(config_hash)
    key.update(' '.join(extra).encode())
    # The command without the paths that differ between checkouts of the same tree.
    key.update(' '.join(command_of(entry)).replace(root, '<root>').encode())
    # The line markers name the checkout: the same text in another checkout is the same source.
    key.update(pre.stdout.replace(root.encode(), b'<root>'))
    key.update(str(pre.returncode).encode())
    digest = key.hexdigest()
    cached = os.path.join(cache, digest[:2], digest)
    if pre.returncode == 0 and os.path.exists(cached):
        with open(cached, encoding='utf-8') as f:
            return source, f.read().replace('<root>', root), True
    run = subprocess.run(['clang-tidy', '-p', db, '--quiet'] + extra + [source], cwd=root,
                         capture_output=True, text=True, errors='replace')
    lines = [l for l in run.stdout.splitlines() if FINDING.search(l)]
    if run.returncode != 0 and not lines:
        # A source clang-tidy could not read gives no finding line of its own: name it.
        lines = [f'{source}:1:1: error: clang-tidy failed on this source (exit code {run.returncode}): '
                 + (run.stderr.strip().splitlines() or ['no message'])[-1]]
    text = '\n'.join(lines)
    if pre.returncode == 0:
        os.makedirs(os.path.dirname(cached), exist_ok=True)
        tmp = cached + f'.{os.getpid()}'
        with open(tmp, 'w', encoding='utf-8') as f:
            f.write(text.replace(root, '<root>'))
        os.replace(tmp, cached)
    return source, text, False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', required=True)
    parser.add_argument('--jobs', type=int, default=os.cpu_count())
    parser.add_argument('--cache', required=True)
    parser.add_argument('--regex', default='.')
    parser.add_argument('--skip', default=r'^(fuzz|tests|bench|tools|build)/')
    parser.add_argument('databases', nargs='+')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    config = open(os.path.join(root, '.clang-tidy'), 'rb').read()
    version = subprocess.run(['clang-tidy', '--version'], capture_output=True).stdout
    config_hash = hashlib.sha256(config + version).digest()
    regex, skip = re.compile(args.regex), re.compile(args.skip)

    work, seen = [], set()
    for spec in args.databases:
        db, _, extra = spec.partition(':')
        extra = [e for e in extra.split(';') if e]
        with open(os.path.join(db, 'compile_commands.json'), encoding='utf-8') as f:
            entries = json.load(f)
        for entry in entries:
            source = os.path.normpath(os.path.join(entry.get('directory', ''), entry['file']))
            rel = os.path.relpath(source, root).replace(os.sep, '/')
            if rel.startswith('../') or skip.search(rel) or not regex.search(rel) or rel in seen:
                continue
            seen.add(rel)
            work.append((db, extra, entry))
    if not work:
        print(f'tidy: no source matches {args.regex}')
        return 1

    findings, from_cache = set(), 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(check, root, db, extra, entry, args.cache, config_hash)
                   for db, extra, entry in work]
        for future in concurrent.futures.as_completed(futures):
            _, text, cached = future.result()
            from_cache += cached
            findings.update(l for l in text.splitlines() if l)
    for line in sorted(findings):
        print(line)
    print(f'tidy: {len(work)} sources ({from_cache} from the cache), {len(findings)} findings')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
