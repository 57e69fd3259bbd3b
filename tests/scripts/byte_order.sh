#!/usr/bin/env bash
# Little-endian fields of files and messages are read through one reader
# (t/ByteReader.h: ByteReader, or load_le for bytes already checked for
# length), never put together by hand. A line that moves a byte (an array
# element or a dereferenced address, bare or in a cast) up by a whole number
# of bytes, shifted left by a multiple of 8 or multiplied by 256, 65536 or
# 16777216, is byte assembly, whether or'ed or added into its word on that
# line or another: it fails here with its FILE:LINE, unless its file is one
# of the kernels listed in byte_order_allowed.txt ("FILE reason" a line;
# QV_BYTE_ORDER_ALLOWED names another list). Colour packing from named
# channels (r << 16 | g << 8 | b) is not matched. An entry whose file no
# longer assembles bytes fails too, so the list only shrinks.
# Usage: byte_order.sh PROJECT_ROOT
set -u
root=${1:?usage: byte_order.sh PROJECT_ROOT}
here=$(cd "$(dirname "$0")" && pwd)
allowed_file=${QV_BYTE_ORDER_ALLOWED:-$here/byte_order_allowed.txt}
cd "$root" || exit 1

product=()
for d in platform inc src paklib g velk a3d wendle game program; do
  [[ -d $d ]] && product+=("$d")
done

# A byte, an array element or a dereferenced address, bare or in a cast to
# an integer type, moved up by a whole number of bytes: "p[1] << 8",
# "uint32_t(b[3]) << 24", "static_cast<uint16_t>(b[1]) << 8",
# "uint64_t(p[i]) << (8 * i)", "*(p + 1) << 8", "p[1] * 256".
element='[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\[[^]]*\]'
deref='\*[[:space:]]*\([^()]*\)'
byte="($element|$deref)"
cast='(u?int(8|16|32|64)_t|char(16|32)_t|wchar_t|unsigned|DWORD|WORD|BYTE|static_cast<[^>]*>|[A-Z])'
shift='(<<[[:space:]]*((8|16|24|32|40|48|56)([^0-9]|$)|\(?[[:space:]]*8[[:space:]]*\*)|\*[[:space:]]*(256|65536|16777216|0x100|0x10000|0x1000000)([^0-9A-Fa-fxX]|$))'
pattern="(^|[^A-Za-z0-9_*)])($byte|$cast\\([[:space:]]*$byte[[:space:]]*\\))[[:space:]]*$shift"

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
  # The lines of block comments (" * ...", " */"), not a dereference.
  [[ $code =~ ^[[:space:]]*\*([[:space:]/]|$) ]] && continue
  [[ $code =~ $pattern ]] || continue
  if [[ -n ${allowed[$file]:-} ]]; then
    used[$file]=1
    continue
  fi
  echo "$file:$line: puts bytes together by hand; read the field through ByteReader or load_le (t/ByteReader.h)"
  failed=1
done < <(((${#product[@]})) &&
         grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cpp' \
                   --include='*.c' "$pattern" "${product[@]}")

for file in "${!allowed[@]}"; do
  if [[ -z ${used[$file]:-} ]]; then
    echo "$(basename "$allowed_file"): \"$file\" puts no bytes together any more: remove the entry"
    failed=1
  fi
done

exit $failed
