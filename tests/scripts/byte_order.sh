#!/usr/bin/env bash
# Little-endian fields of files and messages are read through one reader
# (t/ByteReader.h: ByteReader, or load_le for bytes already checked for
# length), never put together by hand. A line that shifts an array element
# (bare or in a cast) left by a multiple of 8 and ors it into a word is
# byte assembly: it fails here with its FILE:LINE, unless its file is one of
# the kernels listed in byte_order_allowed.txt ("FILE reason" a line). Colour
# packing from named channels (r << 16 | g << 8 | b) is not matched. An entry
# whose file no longer assembles bytes fails too, so the list only shrinks.
# Usage: byte_order.sh PROJECT_ROOT
set -u
root=${1:?usage: byte_order.sh PROJECT_ROOT}
here=$(cd "$(dirname "$0")" && pwd)
allowed_file=$here/byte_order_allowed.txt
cd "$root" || exit 1

product=(platform inc src paklib g velk a3d wendle game)

# An array element, bare or in a cast to an integer type, shifted left by a
# whole number of bytes: "p[1] << 8", "uint32_t(b[3]) << 24",
# "static_cast<uint16_t>(b[1]) << 8", "uint64_t(p[i]) << (8 * i)".
element='[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\[[^]]*\]'
cast='(u?int(8|16|32|64)_t|char(16|32)_t|wchar_t|unsigned|DWORD|WORD|BYTE|static_cast<[^>]*>|[A-Z])'
shift='<<[[:space:]]*((8|16|24|32|40|48|56)([^0-9]|$)|\(?[[:space:]]*8[[:space:]]*\*)'
pattern="(^|[^A-Za-z0-9_])($element|$cast\\([[:space:]]*$element[[:space:]]*\\))[[:space:]]*$shift"

declare -A allowed=() used=()
while read -r file reason; do
  [[ -z $file || $file == \#* ]] && continue
  allowed[$file]=1
done < "$allowed_file"

failed=0
while IFS= read -r hit; do
  [[ -n $hit ]] || continue
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  code=${rest#*:}
  code=${code%%//*}
  # Comments, and shifts that are not or'ed into a word.
  [[ $code =~ ^[[:space:]]*\* ]] && continue
  [[ $code =~ $pattern && $code == *\|* ]] || continue
  if [[ -n ${allowed[$file]:-} ]]; then
    used[$file]=1
    continue
  fi
  echo "$file:$line: puts bytes together by hand; read the field through ByteReader or load_le (t/ByteReader.h)"
  failed=1
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cpp' \
                   --include='*.c' "$pattern" "${product[@]}")

for file in "${!allowed[@]}"; do
  if [[ -z ${used[$file]:-} ]]; then
    echo "$(basename "$allowed_file"): \"$file\" puts no bytes together any more: remove the entry"
    failed=1
  fi
done

exit $failed
