#!/usr/bin/env bash
# Writes the SHA-256 of each FILE, named relative to DIR, into OUT: one small
# file that stands for many in the keys of the cached content steps (the
# rendered parts a strip may take, a tool's program). With DIR "-" the
# digest holds the sums alone, without the files' names.
#   digest.sh OUT DIR FILE...
set -euo pipefail
out="$1" dir="$2"
shift 2
[ $# -gt 0 ] || { echo "digest: no file" >&2; exit 2; }
mkdir -p "$(dirname "$out")"
if [ "$dir" = - ]; then
    sha256sum -- "$@" | cut -d' ' -f1 >"$out.part"
else
    (cd "$dir" && sha256sum -- "$@") >"$out.part"
fi
mv -f "$out.part" "$out"
