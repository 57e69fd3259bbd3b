#!/usr/bin/env bash
# The include rules the compiler cannot see. Each layer's sources find only
# their own and the lower layers' headers (cmake/Layers.cmake), but:
# - a path climbing out of a folder ("../", in quotes or angle brackets)
#   reaches any file from beside the includer or from an include folder;
# - the compiler looks for a quoted include beside its includer first, and a
#   layer's folder may hold another layer's (src/ holds src/resources/);
# - a symbolic link in a layer's folder reaches a file of any layer;
# - the game is one library: its model (farm, items, session, world, bugs,
#   bouquets) must not include its view (screens, controls).
# Every include is read, in quotes or in angle brackets, and resolved as the
# compiler does: beside its includer first (quotes only), then from the
# project's folders; the file it finds must be of the includer's own layer or
# of one below it, and one found beside it of its own layer.
# Edges the model still has are listed in model_view_allowed.txt, one
# "FILE INCLUDE" a line; each is printed as one to remove, and an entry that
# no longer matches an include fails, so the list only shrinks.
# LAYERS_FILE is written by the build (cmake/Layers.cmake): "folder LAYER
# FOLDER [NAME]" lines (NAME: the folder's name on the include path, for the
# public headers of inc/t) and "below LAYER LOWER..." lines.
# Usage: includes.sh PROJECT_ROOT LAYERS_FILE
set -u
root=${1:?usage: includes.sh PROJECT_ROOT LAYERS_FILE}
layers_file=${2:?usage: includes.sh PROJECT_ROOT LAYERS_FILE}
here=$(cd "$(dirname "$0")" && pwd)
allowed_file=${QV_MODEL_VIEW_ALLOWED:-$here/model_view_allowed.txt}
cd "$root" || exit 1

failed=0
product=()
for d in platform inc src paklib g velk a3d wendle game program; do
  [[ -d $d ]] && product+=("$d")
done

# Folders of the layers, longest first, so that src/resources/ is found
# before src/.
declare -A layer_of_folder=() folder_named=() is_below=()
folders=()
while read -r kind a b rest; do
  case $kind in
    folder)
      layer_of_folder[$b]=$a
      folders+=("$b")
      [[ -n $rest ]] && folder_named[$rest]=$b ;;
    below)
      for lower in $b $rest; do is_below["$a $lower"]=1; done ;;
  esac
done < "$layers_file"
mapfile -t folders < <(printf '%s\n' "${folders[@]}" | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)

# The layer of a project file (LAYER), or "" outside the layers.
layer_of() {
  LAYER=""
  local f
  for f in "${folders[@]}"; do
    if [[ $1 == "$f"/* ]]; then
      LAYER=${layer_of_folder[$f]}
      return
    fi
  done
}

while read -r link; do
  [[ -n $link ]] || continue
  echo "$link: a symbolic link in the product's folders reaches a file of any layer past the layers' include folders; put the file itself in its layer's folder"
  failed=1
done < <(find "${product[@]}" -type l 2>/dev/null)

# Every include of the product, in either form and with any spacing:
# FILE:LINE:DELIMITER:INCLUDE
includes=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' \
                     --include='*.cpp' --include='*.c' \
                     '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${product[@]}" |
           sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]*)[">]?.*/\1:\2:\3:\4/')

declare -A allowed=() used=()
if [[ -f $allowed_file ]]; then
  while read -r file inc rest; do
    [[ -z $file || $file == \#* ]] && continue
    allowed["$file $inc"]=1
  done < "$allowed_file"
fi

model='^game/(farm|items|session|world|bugs|bouquets)/'
view='^game/(screens|controls)/'
while IFS=: read -r file line delim inc; do
  [[ -n $file ]] || continue
  if [[ $delim == '<' ]]; then shown="<$inc>"; else shown="\"$inc\""; fi
  if [[ /$inc/ == */../* ]]; then
    echo "$file:$line: includes $shown: a path out of its folder passes by the layers' include folders; name the header from its layer (\"layer/folder/Name.h\")"
    failed=1
    continue
  fi
  # The file the compiler would take: beside the includer (quotes only),
  # then from the project's folders.
  found="" beside=0
  if [[ $delim == '"' && -f ${file%/*}/$inc ]]; then
    found=${file%/*}/$inc beside=1
  elif [[ -f $inc ]]; then
    found=$inc
  elif [[ -n ${folder_named[${inc%%/*}]:-} && -f ${folder_named[${inc%%/*}]}/${inc#*/} ]]; then
    found=${folder_named[${inc%%/*}]}/${inc#*/}
  fi
  found=${found//\/.\//\/}
  found=${found#./}
  if [[ -n $found ]]; then
    layer_of "$file"
    own=$LAYER
    layer_of "$found"
    if [[ -n $own && -n $LAYER && $LAYER != "$own" ]]; then
      if ((beside)); then
        echo "$file:$line: includes $shown, found beside it as $found, a header of $LAYER, not of its own layer $own; name a header from its layer's folder (\"layer/folder/Name.h\"), and only of its own layer or one below"
        failed=1
      elif [[ -z ${is_below["$own $LAYER"]:-} ]]; then
        echo "$file:$line: includes $shown ($found), a header of $LAYER, which is not below $own; a layer includes only its own and the lower layers' headers"
        failed=1
      fi
    fi
  fi
  target=${found:-$inc}
  [[ $file =~ $model && $target =~ $view ]] || continue
  if [[ -n ${allowed["$file $inc"]:-} ]]; then
    used["$file $inc"]=1
    echo "$file:$line: includes $shown: the model includes its view (allowed for now, to be removed)"
  else
    echo "$file:$line: includes $shown: the game's model must not include its view (screens, controls)"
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
