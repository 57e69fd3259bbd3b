#!/usr/bin/env bash
# tests/scripts/includes.sh on a small project of four layers (core in src/
# with the resources layer in src/resources/, wendle with the screen system,
# the game above them all), built by the compiler through Ninja as the
# product is, every header compiled alone too: a clean tree passes, and each
# way round the layers, the game's floors or the screen stack, made in a copy
# of it however the source names the file, fails with its own message. What
# only looks like the screen stack passes.
# Usage: includes_refused.sh PROJECT_ROOT [COMPILER] [NINJA]
set -u
root=${1:?usage: includes_refused.sh PROJECT_ROOT [COMPILER] [NINJA]}
cxx=${2:-c++}
ninja=${3:-ninja}
root=$(realpath "$root") || exit 1
check=$root/tests/scripts/includes.sh
work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
failed=0
source "$root/tests/scripts/refused_cases.sh"

cat > "$work/layers.txt" <<'EOF'
folder core src
folder core inc/t t
below core
folder resources src/resources
below resources core
folder wendle wendle
below wendle core resources
folder game game
below game core resources wendle
EOF
printf 'common\nfarm\ncontrols\nscreens\n' > "$work/floors.txt"
export QV_GAME_FLOORS=$work/floors.txt

# Writes the tree's build (its folder .build/, inside the tree as the test
# build is): every source and every header alone (.build/headers_alone/
# LAYER/NAME.cpp, NAME as its includers write it), with the whole tree on
# the include path, so that only the check stands in the way; a line
# "SOURCE FLAGS..." of .flags gives a source further options.
write_build() {
  local tree=$1 f layer name src rest
  local -A flags=()
  mkdir -p "$tree/.build"
  if [[ -f $tree/.flags ]]; then
    while read -r src rest; do flags[$src]=$rest; done < "$tree/.flags"
  fi
  : > "$tree/.build/objects.txt"
  {
    echo "rule cxx"
    echo "  command = $cxx -std=c++20 -I.. -I../inc \$flags -MD -MF \$out.d -c \$in -o \$out"
    echo "  depfile = \$out.d"
    echo "  deps = gcc"
    while IFS= read -r f; do
      echo "build obj/$f.o: cxx ../$f"
      echo "  flags = ${flags[$f]:-}"
      echo "obj/$f.o" >> "$tree/.build/objects.txt"
    done < <(cd "$tree" && find src game wendle -name '*.cpp' -type f | sort)
    while IFS= read -r f; do
      case $f in
        inc/t/*) layer=core name=${f#inc/} ;;
        src/resources/*) layer=resources name=$f ;;
        src/*) layer=core name=$f ;;
        wendle/*) layer=wendle name=$f ;;
        *) layer=game name=$f ;;
      esac
      # Written once: a copy of the built tree compiles only what changed.
      if [[ ! -f $tree/.build/headers_alone/$layer/$name.cpp ]]; then
        mkdir -p "$tree/.build/headers_alone/$layer/${name%/*}"
        printf '#include "%s"\n' "$name" > "$tree/.build/headers_alone/$layer/$name.cpp"
      fi
      echo "build obj/headers_alone/$layer/$name.o: cxx headers_alone/$layer/$name.cpp"
      echo "obj/headers_alone/$layer/$name.o" >> "$tree/.build/objects.txt"
    done < <(cd "$tree" && find inc src game wendle -name '*.h' -type f | sort)
  } > "$tree/.build/build.ninja"
}

mkdir -p "$work/clean/src/resources" "$work/clean/inc/t" "$work/clean/game/farm" \
         "$work/clean/game/common" "$work/clean/game/controls" "$work/clean/game/screens" "$work/clean/wendle/screens" \
         "$work/clean/wendle/gui" "$work/clean/tools" "$work/outside"
cd "$work/clean" || exit 1
# Every header says its own name: GCC takes two files of the same bytes,
# size and time for one under #pragma once and opens the second not at all.
printf '#pragma once\n// Log\n' > inc/t/Log.h
printf '#pragma once\n// io_detail\n' > src/io_detail.h
printf '#include "t/Log.h"\n#include "io_detail.h"\n' > src/Log.cpp
printf '#pragma once\n#include "t/Log.h"\n' > src/resources/MemoryStatus.h
printf '#pragma once\nclass ScreenSystem {};\n' > wendle/screens/ScreenSystem.h
printf '#pragma once\n#include "wendle/screens/ScreenSystem.h"\n' > wendle/gui/BasicScreen.h
printf '#pragma once\n// Control\n' > wendle/gui/Control.h
printf '#pragma once\n#include "wendle/gui/BasicScreen.h"\n' > game/screens/ShopScreen.h
printf '#pragma once\n#include "wendle/gui/Control.h"\n' > game/controls/ShopPanel.h
printf '#include <cstddef>\n#include "src/resources/MemoryStatus.h"\n#include "wendle/gui/Control.h"\n' > game/farm/Farm.cpp
printf '#pragma once\n#include "game/common/Rounding.h"\n' > game/farm/Farm.h
printf '#include "game/farm/Farm.h"\n' > game/farm/WayMap.cpp
printf '#pragma once\n// Rounding\n' > game/common/Rounding.h
printf '#pragma once\n// Helper\n' > tools/Helper.h
printf '#pragma once\n// Evil\n' > "$work/outside/Evil.h"

# Builds the tree (not where it holds .unbuilt) and runs the check on it:
# its output, and its status.
judge() {
  local tree=$1
  write_build "$tree"
  if [[ ! -e $tree/.unbuilt ]] && ! out=$("$ninja" -C "$tree/.build" -j 2 2>&1); then
    rc=build
    return
  fi
  out=$(bash "$check" "$tree" "$work/layers.txt" "$tree/.build" "$tree/.build/objects.txt" "$ninja")
  rc=$?
}

view='"game/screens/ShopScreen.h"'
# Appends its lines, as they are, to a file of the copy.
add() { local file=$1; shift; printf '%s\n' "$@" >> "$file"; }
not_view=': the game'"'"'s model must not include its view'
# NAME|COMMAND making the way round in the copy|what the check must say, or
# nothing where the check must pass
cases=(
  'beside, in an inner layer|sed -i "1a #include \"resources/MemoryStatus.h\"" src/Log.cpp|src/Log.cpp: opens src/resources/MemoryStatus.h, a file of resources, which is not below core'
  'a higher layer from its folder|sed -i "1a #include <game/screens/ShopScreen.h>" src/resources/MemoryStatus.h|src/resources/MemoryStatus.h: opens game/screens/ShopScreen.h, a file of game, which is not below resources'
  'model to view, angle brackets|sed -i "1a #  include  <game/screens/ShopScreen.h>" game/farm/Farm.cpp|game/farm/Farm.cpp: opens game/screens/ShopScreen.h'"$not_view"
  'model to view, quotes|sed -i "1a #include \"game/screens/ShopScreen.h\"" game/farm/Farm.cpp|game/farm/Farm.cpp: opens game/screens/ShopScreen.h'"$not_view"
  'a path out of its folder|sed -i "1a #include <../game/screens/ShopScreen.h>" src/Log.cpp|src/Log.cpp: opens game/screens/ShopScreen.h, a file of game, which is not below core'
  'a symbolic link|ln -s ../game/screens/ShopScreen.h src/ShopScreen.h|src/ShopScreen.h: a symbolic link in the product'"'"'s folders'
  'a higher floor|sed -i "1a #include \"game/farm/Farm.h\"" game/common/Rounding.h|game/common/Rounding.h: opens game/farm/Farm.h: common includes farm, on a higher floor'
  'the view includes a higher floor of its own|sed -i "1a #include \"game/screens/ShopScreen.h\"" game/controls/ShopPanel.h|game/controls/ShopPanel.h: opens game/screens/ShopScreen.h: controls includes screens, on a higher floor'
  'a game folder on no floor|mkdir game/bugs|game/bugs/: on no floor of floors.txt'
  'a file of no layer|sed -i "1a #include \"tools/Helper.h\"" src/Log.cpp|src/Log.cpp: opens tools/Helper.h, a file of no layer'
  'the model includes the screen system|sed -i "1a #include \"wendle/screens/ScreenSystem.h\"" game/farm/Farm.cpp|game/farm/Farm.cpp: opens wendle/screens/ScreenSystem.h: the game'"'"'s model must not reach the screen stack'
  'the model reaches the screen system through a lower layer|sed -i "1a #include \"wendle/gui/BasicScreen.h\"" game/farm/Farm.h|game/farm/Farm.h: opens wendle/screens/ScreenSystem.h: the game'"'"'s model must not reach the screen stack'
  "model to view, by a macro|add game/farm/Farm.cpp '#define VIEW $view' '#include VIEW'|game/farm/Farm.cpp: opens game/screens/ShopScreen.h$not_view"
  "model to view, by a digraph|add game/farm/Farm.cpp '%:include $view'|game/farm/Farm.cpp: opens game/screens/ShopScreen.h$not_view"
  "model to view, a comment before the path|add game/farm/Farm.cpp '#include /* the shop */ $view'|game/farm/Farm.cpp: opens game/screens/ShopScreen.h$not_view"
  "model to view, the path on a continued line|add game/farm/Farm.cpp '#include \\' '$view'|game/farm/Farm.cpp: opens game/screens/ShopScreen.h$not_view"
  "model to view, by #import|add game/farm/Farm.cpp '#import $view'|game/farm/Farm.cpp: opens game/screens/ShopScreen.h$not_view"
  "model to view, through a .ipp file|add game/farm/FarmView.ipp '#include $view' && add game/farm/Farm.cpp '#include \"game/farm/FarmView.ipp\"'|game/farm/Farm.cpp: opens game/screens/ShopScreen.h$not_view"
  "a header outside the tree by its absolute path|add game/farm/Farm.cpp '#include \"$work/outside/Evil.h\"'|game/farm/Farm.cpp: opens $work/outside/Evil.h, a file outside the project and the system's folders"
  "a header outside the tree by an include folder|add .flags 'game/farm/Farm.cpp -I$work/outside' && add game/farm/Farm.cpp '#include \"Evil.h\"'|game/farm/Farm.cpp: opens $work/outside/Evil.h, a file outside the project and the system's folders"
  "a source the build has not compiled|add game/farm/Late.cpp '// new' && touch .unbuilt|$work/copy/.build/obj/game/farm/Late.cpp.o: no dependency list in the Ninja log"
  "a header changed since the build|touch .unbuilt game/common/Rounding.h|: its dependency list is older than $work/copy/game/common/Rounding.h"
  "the model pushes on a queue of its own|add game/farm/WayMap.cpp '#include <queue>' 'void walk() { std::queue<int> q; q.push(1); }'|"
)
run_cases '|' "${cases[@]}"

exit $failed
