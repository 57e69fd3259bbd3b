#!/usr/bin/env bash
# The include rules the compiler cannot see. Each layer's sources find only
# their own and the lower layers' headers (cmake/Layers.cmake), but a path
# climbing out of a folder ("../") reaches any file from beside the includer,
# and the game is one library: its model (farm, items, session, world, bugs,
# bouquets) must not include its view (screens, controls).
# Edges the model still has are listed in model_view_allowed.txt, one
# "FILE INCLUDE" a line; each is printed as one to remove, and an entry that
# no longer matches an include fails, so the list only shrinks.
# Usage: includes.sh PROJECT_ROOT
set -u
root=${1:?usage: includes.sh PROJECT_ROOT}
here=$(cd "$(dirname "$0")" && pwd)
allowed_file=$here/model_view_allowed.txt
cd "$root" || exit 1

failed=0
product=(platform inc src paklib g velk a3d wendle game)

# Every quoted include of the product: FILE:LINE:INCLUDE
includes=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' \
                     --include='*.cpp' --include='*.c' \
                     '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${product[@]}" |
           sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2:\3/')

while IFS=: read -r file line inc; do
  [[ -n $file ]] || continue
  if [[ $inc == ../* || $inc == */../* ]]; then
    echo "$file:$line: includes \"$inc\": a path out of its folder passes by the layers' include folders; name the header from its layer (\"layer/folder/Name.h\")"
    failed=1
  fi
done <<< "$includes"

declare -A allowed=() used=()
if [[ -f $allowed_file ]]; then
  while read -r file inc rest; do
    [[ -z $file || $file == \#* ]] && continue
    allowed["$file $inc"]=1
  done < "$allowed_file"
fi

model='^game/(farm|items|session|world|bugs|bouquets)/'
view='^game/(screens|controls)/'
while IFS=: read -r file line inc; do
  [[ $file =~ $model && $inc =~ $view ]] || continue
  if [[ -n ${allowed["$file $inc"]:-} ]]; then
    used["$file $inc"]=1
    echo "$file:$line: includes \"$inc\": the model includes its view (allowed for now, to be removed)"
  else
    echo "$file:$line: includes \"$inc\": the game's model must not include its view (screens, controls)"
    failed=1
  fi
done <<< "$includes"

for entry in "${!allowed[@]}"; do
  if [[ -z ${used[$entry]:-} ]]; then
    echo "$(basename "$allowed_file"): \"$entry\" matches no include any more: remove the entry"
    failed=1
  fi
done

exit $failed
