#!/usr/bin/env bash
# tests/scripts/includes.sh on a small project of three layers (core in src/
# with the resources layer in src/resources/, the game above both): a clean
# tree passes, and each way round the layers' include folders or the game's
# floors and each use of the screen stack in the model, made in a copy of it,
# fails with its own message.
# Usage: includes_refused.sh PROJECT_ROOT
set -u
root=${1:?usage: includes_refused.sh PROJECT_ROOT}
check=$root/tests/scripts/includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

mkdir -p "$work/clean/src/resources" "$work/clean/inc/t" "$work/clean/game/farm" \
         "$work/clean/game/common" "$work/clean/game/screens"
cd "$work/clean" || exit 1
printf '#pragma once\n' > inc/t/Log.h
printf '#pragma once\n' > src/io_detail.h
printf '#include "t/Log.h"\n#include "io_detail.h"\n' > src/Log.cpp
printf '#pragma once\n#include "t/Log.h"\n' > src/resources/MemoryStatus.h
printf '#pragma once\n' > game/screens/ShopScreen.h
printf '#include <vector>\n#include "src/resources/MemoryStatus.h"\n' > game/farm/Farm.cpp
printf '#pragma once\n#include "game/common/Rounding.h"\n' > game/farm/Farm.h
printf '#pragma once\n' > game/common/Rounding.h
cat > "$work/layers.txt" <<'EOF'
folder core src
folder core inc/t t
below core
folder resources src/resources
below resources core
folder game game
below game core resources
EOF
printf 'common\nfarm\nscreens\n' > "$work/floors.txt"
export QV_GAME_FLOORS=$work/floors.txt

if ! out=$(bash "$check" "$work/clean" "$work/layers.txt"); then
  echo "FAIL: the clean tree is refused:"; echo "$out"; failed=1
fi

# NAME|COMMAND making the way round in the copy|what the check must say
cases=(
  'beside, in an inner layer|sed -i "1a #include \"resources/MemoryStatus.h\"" src/Log.cpp|src/Log.cpp:2: includes "resources/MemoryStatus.h", found beside it as src/resources/MemoryStatus.h, a header of resources, not of its own layer core'
  'a higher layer from its folder|sed -i "1a #include <game/screens/ShopScreen.h>" src/resources/MemoryStatus.h|src/resources/MemoryStatus.h:2: includes <game/screens/ShopScreen.h> (game/screens/ShopScreen.h), a header of game, which is not below resources'
  'model to view, angle brackets|sed -i "1a #  include  <game/screens/ShopScreen.h>" game/farm/Farm.cpp|game/farm/Farm.cpp:2: includes <game/screens/ShopScreen.h>: the game'"'"'s model must not include its view'
  'model to view, quotes|sed -i "1a #include \"game/screens/ShopScreen.h\"" game/farm/Farm.cpp|game/farm/Farm.cpp:2: includes "game/screens/ShopScreen.h": the game'"'"'s model must not include its view'
  'a path out of its folder|sed -i "1a #include <../game/screens/ShopScreen.h>" src/Log.cpp|src/Log.cpp:2: includes <../game/screens/ShopScreen.h>: a path out of its folder'
  'a symbolic link|ln -s ../game/screens/ShopScreen.h src/ShopScreen.h|src/ShopScreen.h: a symbolic link in the product'"'"'s folders'
  'a higher floor|sed -i "1a #include \"game/farm/Farm.h\"" game/common/Rounding.h|game/common/Rounding.h:2: includes "game/farm/Farm.h": common includes farm, on a higher floor'
  'a game folder on no floor|mkdir game/bugs|game/bugs/: on no floor of floors.txt'
  'the model calls screen_system()|sed -i "1a void f(App& app) { app.screen_system()->push(s); }" game/farm/Farm.cpp|game/farm/Farm.cpp:2: screen_system()->push: the game'"'"'s model must not reach the screen stack'
  'the model pushes a screen it was given|sed -i "1a void f() { screens_->push(std::make_shared<Screen>()); }" game/farm/Farm.cpp|game/farm/Farm.cpp:2: screens_->push(: the game'"'"'s model must not reach the screen stack'
  'the model pops a screen, a comment after it|sed -i "1a void g() { stack.pop(); // the town goes" game/farm/Farm.cpp|game/farm/Farm.cpp:2: stack.pop(: the game'"'"'s model must not reach the screen stack'
)
for c in "${cases[@]}"; do
  IFS='|' read -r name make expected <<< "$c"
  rm -rf "$work/copy"
  cp -a "$work/clean" "$work/copy"
  (cd "$work/copy" && eval "$make") || { echo "FAIL: $name: could not make the case"; failed=1; continue; }
  out=$(bash "$check" "$work/copy" "$work/layers.txt")
  rc=$?
  if [[ $rc == 0 || $out != *"$expected"* ]]; then
    echo "FAIL: $name: exit $rc, expected \"$expected\" in:"; echo "$out"; failed=1
  fi
done

exit $failed
