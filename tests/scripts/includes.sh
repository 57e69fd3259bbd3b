#!/usr/bin/env bash
# The include rules the compiler cannot see. Each layer's sources find only
# their own and the lower layers' headers (cmake/Layers.cmake), but:
# - a path climbing out of a folder ("../", in quotes or angle brackets)
#   reaches any file from beside the includer or from an include folder;
# - the compiler looks for a quoted include beside its includer first, and a
#   layer's folder may hold another layer's (src/ holds src/resources/);
# - a symbolic link in a layer's folder reaches a file of any layer;
# - the game is one library: its model (common, items, farm, bugs, bouquets,
#   world, session, shop) must not include its view (screens, controls), and
#   its folders stand on floors (game_floors.txt, one floor a line, lowest
#   first): a folder includes only its own floor's and the lower floors'
#   headers;
# - the model does not reach the screen stack: it names no screen_system()
#   and no ScreenSystem, and pushes, pops or switches no screen; it tells its
#   view through interfaces it owns, and the shell's flow opens the screens.
# Every include is read, in quotes or in angle brackets, and resolved as the
# compiler does: beside its includer first (quotes only), then from the
# project's folders; the file it finds must be of the includer's own layer or
# of one below it, and one found beside it of its own layer.
# The check ends with the count of includes between each two game folders,
# both ways.
# LAYERS_FILE is written by the build (cmake/Layers.cmake): "folder LAYER
# FOLDER [NAME]" lines (NAME: the folder's name on the include path, for the
# public headers of inc/t) and "below LAYER LOWER..." lines.
# Usage: includes.sh PROJECT_ROOT LAYERS_FILE
set -u
root=${1:?usage: includes.sh PROJECT_ROOT LAYERS_FILE}
layers_file=${2:?usage: includes.sh PROJECT_ROOT LAYERS_FILE}
here=$(cd "$(dirname "$0")" && pwd)
floors_file=${QV_GAME_FLOORS:-$here/game_floors.txt}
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

# The game's folders by floor: floor_of[FOLDER] is its line's number among
# the table's floors, floor_folders the folders lowest first. Every folder of
# game/ stands on a floor, and every folder the table names is there.
declare -A floor_of=()
floor_folders=()
floors=0
while read -r -a names; do
  [[ ${#names[@]} == 0 || ${names[0]} == \#* ]] && continue
  for f in "${names[@]}"; do
    floor_of[$f]=$floors
    floor_folders+=("$f")
  done
  floors=$((floors + 1))
done < "$floors_file"
if [[ -d game ]]; then
  for d in game/*/; do
    [[ -d $d ]] || continue
    d=${d%/}
    if [[ -z ${floor_of[${d#game/}]:-} ]]; then
      echo "$d/: on no floor of $(basename "$floors_file"); add it to the floor whose folders it includes"
      failed=1
    fi
  done
  for f in "${floor_folders[@]}"; do
    if [[ ! -d game/$f ]]; then
      echo "$(basename "$floors_file"): \"$f\" is no folder of game/ any more: remove it"
      failed=1
    fi
  done
fi

# Every include of the product, in either form and with any spacing:
# FILE:LINE:DELIMITER:INCLUDE
includes=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' \
                     --include='*.cpp' --include='*.c' \
                     '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${product[@]}" |
           sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]*)[">]?.*/\1:\2:\3:\4/')

declare -A pairs=()

model_folders=(common items farm bugs bouquets world session shop)
model="^game/($(IFS='|'; echo "${model_folders[*]}"))/"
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
  model_view=0
  [[ $file =~ $model && $target =~ $view ]] && model_view=1
  if [[ $file == game/*/* && $target == game/*/* ]]; then
    from=${file#game/} to=${target#game/}
    from=${from%%/*} to=${to%%/*}
    if [[ $from != "$to" ]]; then
      pairs["$from $to"]=$((${pairs["$from $to"]:-0} + 1))
      # An include of the view from the model is told once, below.
      if ((!model_view)) && [[ -n ${floor_of[$from]:-} && -n ${floor_of[$to]:-} ]] &&
         ((floor_of[$to] > floor_of[$from])); then
        echo "$file:$line: includes $shown: $from includes $to, on a higher floor of the game's folders ($(basename "$floors_file")); a game folder includes only its own floor's and the lower floors' headers"
        failed=1
      fi
    fi
  fi
  ((model_view)) || continue
  echo "$file:$line: includes $shown: the game's model must not include its view (screens, controls)"
  failed=1
done <<< "$includes"

# The model's uses of the screen stack, outside line comments: what the
# pattern matches is printed, "screen_system()" with the call made on it, if
# any, a name holding "ScreenSystem" (its type, its header), a stack command
# with what it is called on ("screens->pop_all(", "stack.push(") or a
# screen's own push_screen( or pop_top(.
stack='screen_system[[:space:]]*\([^)]*\)([[:space:]]*->[[:space:]]*[[:alnum:]_]+)?|[[:alnum:]_:/]*ScreenSystem[[:alnum:]_.]*|[[:alnum:]_]*(->|\.)[[:space:]]*(switch_to|push|pop|pop_to|pop_all)[[:space:]]*\(|(push_screen|pop_top)[[:space:]]*\('
model_dirs=()
for f in "${model_folders[@]}"; do
  [[ -d game/$f ]] && model_dirs+=("game/$f")
done
while IFS= read -r hit; do
  [[ -n $hit ]] || continue
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  code=${rest#*:}
  code=${code%%//*}
  while IFS= read -r text; do
    [[ -n $text ]] || continue
    echo "$file:$line: $text: the game's model must not reach the screen stack (screen_system(), ScreenSystem, pushing, popping or switching screens); it tells its view through an interface it owns (session/SessionScreens.h), and the shell's flow opens the screens"
    failed=1
  done < <(grep -oE "$stack" <<< "$code")
done < <(((${#model_dirs[@]})) &&
         grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' \
                   --include='*.cpp' --include='*.c' "$stack" "${model_dirs[@]}")

# Includes between each two game folders, both ways, lowest floor first.
echo "Includes between game folders: A, B (A on the same floor or a lower one), A -> B, B -> A:"
mutual=0 mutual_model=0
for ((i = 0; i < ${#floor_folders[@]}; i++)); do
  for ((j = i + 1; j < ${#floor_folders[@]}; j++)); do
    a=${floor_folders[i]} b=${floor_folders[j]}
    up=${pairs["$a $b"]:-0} down=${pairs["$b $a"]:-0}
    ((up + down)) || continue
    both=""
    if ((up && down)); then
      both="  both ways"
      mutual=$((mutual + 1))
      [[ game/$a/ =~ $model && game/$b/ =~ $model ]] && mutual_model=$((mutual_model + 1))
    fi
    printf '  %-9s %-9s %3d %3d%s\n' "$a" "$b" "$up" "$down" "$both"
  done
done
echo "Game folders including each other: $mutual pairs, $mutual_model of them both of the model"

exit $failed
