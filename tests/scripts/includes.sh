#!/usr/bin/env bash
# The include rules the layers' include folders cannot keep, judged on what
# the compiler opened: the dependency list of every object of the product,
# which the compiler wrote while building it (-MD) and Ninja keeps in its log
# (`ninja -t deps`). Whatever way a source names a file (a macro, a
# digraph, a comment or a line break in the directive, #import, a file of
# any extension, an absolute path, an include folder of its own), the file
# is judged if it was opened:
# - a file of a layer opens only its own layer's and the lower layers'
#   files, wherever the compiler found them (a quoted include beside its
#   includer first, and src/ holds src/resources/, a layer above it; a path
#   out of a folder, ".."), and no file of the project outside the layers;
# - no product file opens a file outside the project, the build's own
#   generated files (the program's only) and the system's folders
#   (/usr/include, /usr/lib: the compiler's and the Debian packages'
#   headers);
# - no symbolic link lies in the product's folders;
# - the game is one library: its model (context, common, saving, items,
#   farm, bugs, bouquets, world, session, shop) opens no file of its view
#   (screens, controls), and its folders stand on floors (game_floors.txt,
#   one floor a line, lowest first): a folder opens only its own floor's and
#   the lower floors' files, the view's (controls, screens, shell) as the
#   model's;
# - the model does not reach the screen stack: none of its files opens the
#   screen system's header (wendle/screens/ScreenSystem.h); it tells its
#   view through interfaces it owns, and the shell's flow opens the screens.
# Each header is judged as its own includer too, from the test build's
# headers_alone sources (a source of one #include a header).
# The check ends with the count of files of each game folder opening another
# folder's files, both ways.
# LAYERS_FILE is written by the build (cmake/Layers.cmake): "folder LAYER
# FOLDER [NAME]" lines (NAME: the folder's name on the include path, for the
# public headers of inc/t) and "below LAYER LOWER..." lines. OBJECTS_FILE,
# written by the build too, names every object of the product, one a line
# (absolute, or from BUILD_DIR); each must have a dependency list in
# BUILD_DIR's Ninja log, newer than every file it names: the check fails,
# and does not pass, where the product is not built or not up to date.
# Usage: includes.sh PROJECT_ROOT LAYERS_FILE BUILD_DIR OBJECTS_FILE [NINJA]
set -u
usage="usage: includes.sh PROJECT_ROOT LAYERS_FILE BUILD_DIR OBJECTS_FILE [NINJA]"
root=${1:?$usage}
layers_file=${2:?$usage}
build=${3:?$usage}
objects_file=${4:?$usage}
ninja=${5:-ninja}
here=$(cd "$(dirname "$0")" && pwd)
floors_file=${QV_GAME_FLOORS:-$here/game_floors.txt}
root=$(realpath "$root") || exit 1
cd "$root" || exit 1

if [[ ! -f $build/build.ninja ]]; then
  echo "$build: no build.ninja; the include check reads the compiler's dependency lists from a Ninja build's log (ninja -t deps): configure the build with -G Ninja and build it first"
  exit 1
fi
if [[ ! -s $objects_file ]]; then
  echo "$objects_file: missing or empty; the build writes the list of the product's objects when it is generated"
  exit 1
fi
build=$(realpath "$build") || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
product=()
for d in platform inc src paklib g velk a3d wendle game program; do
  [[ -d $d ]] && product+=("$d")
done

while read -r link; do
  [[ -n $link ]] || continue
  echo "$link: a symbolic link in the product's folders reaches a file of any layer past the layers' include folders; put the file itself in its layer's folder"
  failed=1
done < <(find "${product[@]}" -type l 2>/dev/null)

# Every game folder stands on a floor, and every folder the table names is
# there.
if [[ -d game ]]; then
  declare -A on_floor=()
  while read -r -a names; do
    [[ ${#names[@]} == 0 || ${names[0]} == \#* ]] && continue
    for f in "${names[@]}"; do
      on_floor[$f]=1
      if [[ ! -d game/$f ]]; then
        echo "$(basename "$floors_file"): \"$f\" is no folder of game/ any more: remove it"
        failed=1
      fi
    done
  done < "$floors_file"
  for d in game/*/; do
    [[ -d $d ]] || continue
    d=${d%/}
    if [[ -z ${on_floor[${d#game/}]:-} ]]; then
      echo "$d/: on no floor of $(basename "$floors_file"); add it to the floor whose folders it includes"
      failed=1
    fi
  done
fi

# The dependency lists, and every path in them as the file system finds it
# (the layers' include folders are links to the project's folders).
if ! "$ninja" -C "$build" -t deps > "$work/deps" 2> "$work/deps.err"; then
  echo "$build: ninja -t deps failed:"; cat "$work/deps.err"
  exit 1
fi
awk '/^ / { sub(/^ +/, ""); print }' "$work/deps" | sort -u > "$work/paths"
(cd "$build" && xargs -r -d '\n' realpath -m -- < "$work/paths") > "$work/real"
paste "$work/paths" "$work/real" > "$work/map"
while IFS= read -r o; do
  [[ -z $o ]] && continue
  [[ $o == /* ]] || o=$build/$o
  realpath -m -- "$o"
done < "$objects_file" | sort -u > "$work/objects"

# When each file was last changed, in nanoseconds: a dependency list older
# than a file it names judges code that is no longer there.
sort -u "$work/real" | xargs -r -d '\n' stat -c '%n	%.9Y' -- 2> /dev/null |
  awk -F '\t' '{ sub(/\./, "", $2); print $1 "\t" $2 }' > "$work/mtimes"

awk -v root="$root" -v build="$build" -v floors_name="$(basename "$floors_file")" \
    -F '\t' '
  # The layer of the longest folder holding the path (src/resources/ before
  # src/), or "" outside the layers.
  function layer_of(path,    i, best) {
    best = ""
    for (i = 1; i <= nfolders; i++)
      if (index(path, folders[i] "/") == 1 && length(folders[i]) > length(best)) best = folders[i]
    return best == "" ? "" : folder_layer[best]
  }
  # The folders of the model, which open no file of the view.
  function is_model(folder) {
    return folder ~ /^(context|common|saving|items|farm|bugs|bouquets|world|session|shop)$/
  }
  function game_folder(path,    parts) {
    if (path !~ /^game\/[^\/]+\//) return ""
    split(path, parts, "/")
    return parts[2]
  }
  # Whether a file changed after the dependency list was made: both are 19
  # digits, compared as text, past the precision of awk\x27s numbers.
  function newer(file) {
    return !(file in mtime) || (length(mtime[file]) == length(made) && (mtime[file] "") > (made ""))
  }
  function refuse(text) {
    if (!(text in told)) { told[text] = 1; print text }
    failed = 1
  }
  FILENAME == ARGV[1] { real[$1] = $2; next }
  FILENAME == ARGV[2] { want[$0] = 1; next }
  FILENAME == ARGV[5] { mtime[$1] = $2; next }
  FILENAME == ARGV[3] {
    split($0, w, " ")
    if (w[1] == "folder") {
      folder_layer[w[3]] = w[2]
      folders[++nfolders] = w[3]
      if (w[4] != "") named[w[4]] = w[3]
    } else if (w[1] == "below") {
      for (i = 3; i in w; i++) below[w[2] " " w[i]] = 1
    }
    next
  }
  FILENAME == ARGV[4] {
    if ($0 ~ /^[ \t]*(#|$)/) next
    n = split($0, w, " ")
    for (i = 1; i <= n; i++) { floor_of[w[i]] = floors; floor_folders[++nfloor] = w[i] }
    floors++
    next
  }
  /^$/ { includer = ""; next }
  /^[^ ]/ {
    object = $0; sub(/: #deps .*/, "", object)
    object = build "/" object
    record = (object in want); first = 1; includer = ""
    # STALE: the object was made again after its list was written.
    if (record && $NF !~ /\(VALID\)$/) stale[object] = object
    made = $0; sub(/.*deps mtime /, "", made); sub(/ .*/, "", made)
    next
  }
  first {
    first = 0
    s = $0; sub(/^ +/, "", s)
    src = real[s]
    includer = ""
    if (!record) next
    seen[object] = 1
    if (newer(src)) stale[src] = src
    if (index(src, build "/headers_alone/") == 1) {
      # headers_alone/LAYER/NAME.cpp holds one #include of NAME.
      name = substr(src, length(build "/headers_alone/") + 1)
      sub(/^[^\/]+\//, "", name); sub(/\.cpp$/, "", name)
      top = name; sub(/\/.*/, "", top)
      if (top in named) name = named[top] substr(name, length(top) + 1)
      includer = name
    } else if (index(src, root "/") == 1) {
      includer = substr(src, length(root) + 2)
    } else {
      includer = src
    }
    own = layer_of(includer)
    from = game_folder(includer)
    model = is_model(from)
    next
  }
  includer != "" {
    raw = $0; sub(/^ +/, "", raw)
    file = real[raw]
    if (newer(file)) stale[src] = file
    if (file == src) next
    if (index(file, "/usr/include/") == 1 || index(file, "/usr/lib/") == 1) next
    if (index(file, build "/") == 1) {
      if (own != "")
        refuse(includer ": opens " file ", a file the build made, of no layer; a layer opens only its own and the lower layers\x27 files")
      next
    }
    if (index(file, root "/") != 1) {
      refuse(includer ": opens " file ", a file outside the project and the system\x27s folders (/usr/include, /usr/lib); the product opens only its own files and the installed packages\x27 headers")
      next
    }
    rel = substr(file, length(root) + 2)
    theirs = layer_of(rel)
    if (own != "") {
      if (theirs == "")
        refuse(includer ": opens " rel ", a file of no layer; a layer opens only its own and the lower layers\x27 files")
      else if (theirs != own && !((own " " theirs) in below))
        refuse(includer ": opens " rel ", a file of " theirs ", which is not below " own "; a layer opens only its own and the lower layers\x27 files (a quoted include is found beside its includer first)")
    }
    if (model && rel == "wendle/screens/ScreenSystem.h")
      refuse(includer ": opens " rel ": the game\x27s model must not reach the screen stack; it tells its view through an interface it owns (session/SessionScreens.h), and the shell\x27s flow opens the screens")
    to = game_folder(rel)
    if (from == "" || to == "" || to == from) next
    if (!((includer " " to) in counted)) { counted[includer " " to] = 1; pairs[from " " to]++ }
    if (model && to ~ /^(screens|controls)$/)
      refuse(includer ": opens " rel ": the game\x27s model must not include its view (screens, controls)")
    else if ((from in floor_of) && (to in floor_of) && floor_of[to] > floor_of[from])
      refuse(includer ": opens " rel ": " from " includes " to ", on a higher floor of the game\x27s folders (" floors_name "); a game folder includes only its own floor\x27s and the lower floors\x27 files")
  }
  END {
    missing = 0
    for (o in want) if (!(o in seen)) {
      if (++missing <= 10)
        print o ": no dependency list in the Ninja log of " build " (ninja -t deps); build the product (cmake --build " build ") before this check"
    }
    if (missing > 10) print "... and " missing - 10 " more objects without a dependency list"
    if (missing) failed = 1
    n = 0
    for (s in stale) if (++n <= 10)
      print s ": its dependency list is older than " stale[s] " (changed or gone since it was built); build the product (cmake --build " build ") before this check"
    if (n > 10) print "... and " n - 10 " more sources changed since they were built"
    if (n) failed = 1
    print "Files of each game folder opening another\x27s: A, B (A on the same floor or a lower one), A -> B, B -> A:"
    mutual = 0; mutual_model = 0
    for (i = 1; i <= nfloor; i++) for (j = i + 1; j <= nfloor; j++) {
      a = floor_folders[i]; b = floor_folders[j]
      up = pairs[a " " b] + 0; down = pairs[b " " a] + 0
      if (up + down == 0) continue
      both = ""
      if (up && down) {
        both = "  both ways"; mutual++
        if (is_model(a) && is_model(b)) mutual_model++
      }
      printf "  %-9s %-9s %3d %3d%s\n", a, b, up, down, both
    }
    print "Game folders including each other: " mutual " pairs, " mutual_model " of them both of the model"
    exit failed
  }
'  "$work/map" "$work/objects" "$layers_file" "$floors_file" "$work/mtimes" "$work/deps" || failed=1

exit $failed
