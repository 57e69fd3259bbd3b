#!/usr/bin/env bash
# scripts/sort-includes on small files: a source with blocks to sort (its own
# header first, mixed kinds, an #if section, a nested include) and a guarded
# header that is sorted already and must stay byte for byte.
# Usage: sort_includes.sh PROJECT_ROOT
set -u
root=${1:?usage: sort_includes.sh PROJECT_ROOT}
sorter=$root/scripts/sort-includes
fixtures=$root/tests/scripts/sort_includes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir -p "$work/src/shop"
cp "$fixtures/Shelf.cpp.in" "$work/src/shop/Shelf.cpp"
cp "$fixtures/Guarded.h.in" "$work/src/Guarded.h"

listed=$(python3 "$sorter" --check "$work/src")
rc=$?
[[ $rc -eq 1 ]] || fail "--check on unsorted files exits $rc, not 1"
[[ $listed == "$work/src/shop/Shelf.cpp" ]] || fail "--check lists: '$listed'"
cmp -s "$work/src/shop/Shelf.cpp" "$fixtures/Shelf.cpp.in" || fail "--check wrote the file"

python3 "$sorter" "$work/src" > /dev/null || fail "sorting exits $?"
diff -u "$fixtures/Shelf.cpp.expected" "$work/src/shop/Shelf.cpp" || fail "Shelf.cpp sorted differs"
cmp -s "$work/src/Guarded.h" "$fixtures/Guarded.h.in" || fail "the sorted header was changed"

listed=$(python3 "$sorter" --check "$work/src")
rc=$?
[[ $rc -eq 0 && -z $listed ]] || fail "a second run would change: '$listed' (exit $rc)"

python3 "$sorter" --check "$work/missing.cpp" 2> "$work/err"
rc=$?
[[ $rc -eq 2 ]] || fail "a missing file exits $rc, not 2"
grep -q 'missing.cpp' "$work/err" || fail "the error does not name the file: $(cat "$work/err")"

[[ $failed -eq 0 ]] && echo "sort-includes: all cases pass"
exit $failed
