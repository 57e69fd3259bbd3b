#!/usr/bin/env bash
# tests/scripts/byte_order.sh on a small tree: a clean tree (a reader, and a
# kernel its list allows) passes; each little-endian field put together by
# hand, added to a copy of it, fails with its FILE:LINE, and what only looks
# like it (colour packing, comments, shifts by no whole byte) passes.
# Usage: byte_order_refused.sh PROJECT_ROOT
set -u
root=${1:?usage: byte_order_refused.sh PROJECT_ROOT}
root=$(realpath "$root") || exit 1
check=$root/tests/scripts/byte_order.sh
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
failed=0
source "$root/tests/scripts/refused_cases.sh"

mkdir -p "$work/clean/src/io" "$work/clean/g"
cd "$work/clean" || exit 1
printf '#include "t/ByteReader.h"\nuint16_t read_size(ByteReader& r) { return r.le<uint16_t>(); }\n' > src/io/Reader.cpp
printf 'uint32_t load3(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }\n' > g/Kernel.cpp
printf 'g/Kernel.cpp the 3-byte pixel load\n' > "$work/allowed.txt"
export QV_BYTE_ORDER_ALLOWED=$work/allowed.txt

# Runs the check on a tree: its output, and its status.
judge() {
  out=$(bash "$check" "$1")
  rc=$?
}

# Appends its lines, as they are, to src/io/Case.cpp of the copy.
add() { printf '%s\n' "$@" >> src/io/Case.cpp; }
refused=': puts bytes together by hand'
# NAME@COMMAND making the case in the copy@what the check must say, or
# nothing where the check must pass
cases=(
  "two bytes or'ed@add 'uint16_t v = uint16_t(p[0] | p[1] << 8);'@src/io/Case.cpp:1$refused"
  "four bytes in casts@add 'uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;'@src/io/Case.cpp:1$refused"
  "a static_cast@add '' 'uint16_t v = static_cast<uint16_t>(b[1]) << 8 | b[0];'@src/io/Case.cpp:2$refused"
  "a loop over the bytes@add 'for (int i = 0; i < 8; ++i)' '    v |= uint64_t(p[i]) << (8 * i);'@src/io/Case.cpp:2$refused"
  "spaces everywhere@add 'v = p [ 0 ] | ( p [ 1 ]<<8 );'@src/io/Case.cpp:1$refused"
  "UTF-16 text@add 'char16_t c = char16_t(s[2 * i + 1] << 8 | s[2 * i]);'@src/io/Case.cpp:1$refused"
  "added, not or'ed@add 'uint16_t v = p[0] + (p[1] << 8);'@src/io/Case.cpp:1$refused"
  "or'ed on the next line@add 'uint16_t v = p[0] |' '    p[1] << 8;'@src/io/Case.cpp:2$refused"
  "in two statements@add 'v = p[1] << 8;' 'v |= p[0];'@src/io/Case.cpp:1$refused"
  "multiplied by 256@add 'uint16_t v = p[0] + p[1] * 256;'@src/io/Case.cpp:1$refused"
  "a dereferenced address@add 'uint16_t v = *p | *(p + 1) << 8;'@src/io/Case.cpp:1$refused"
  "a kernel that no longer assembles bytes@printf 'uint32_t load3(const uint8_t* p);\\n' > g/Kernel.cpp@allowed.txt: \"g/Kernel.cpp\" puts no bytes together any more"
  "a colour from named channels@add 'uint32_t c = r << 16 | g << 8 | b;' 'c = a << 24 | c;'@"
  "comments@add '// v = p[0] | p[1] << 8;' '/* a field:' ' * v = p[0] | p[1] << 8;' ' */'@"
  "a shift by no whole byte@add 'v = p[0] << 3 | p[1];' 'size = width * 256;'@"
)
run_cases '@' "${cases[@]}"

exit $failed
