#!/usr/bin/env bash
# The checksum files the hash tool writes (the golden photo.* fixtures, which test_hashing_tool
# proves byte for byte equal to its output) are accepted by the common checking tools; a wrong
# or missing file is reported by them, so the check is not vacuous. Runs natively: under Wine a
# Windows program gets neither a handle nor the exit code of a Linux program.
set -euo pipefail
src=$(dirname "$0")/../fixtures/hashing/checksums
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src"/* "$work"/
cd "$work"
md5sum -c --strict photo.md5
sha1sum -c --strict photo.sha
sha256sum -c --strict photo.sha-2256
rhash -c --sfv photo.sfv
# A recursive run: the files of sub-folders are found through their relative paths.
(cd tree && md5sum -c --strict tree.md5 && sha256sum -c --strict tree.sha-2256)
if md5sum -c good_bad_missing.md5 >/dev/null 2>&1; then
  echo "md5sum accepted a list with a wrong and a missing file" >&2
  exit 1
fi
echo "all checksum files accepted"
