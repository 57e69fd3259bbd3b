#!/usr/bin/env bash
# The shipped paks as a damaged installation leaves them: the real program,
# headless, from a program folder of its own in which one pak is missing,
# cut, empty, a folder, whole with two bytes inverted (at a third and at two
# thirds: its check value no longer holds), or with those two bytes inverted
# and its check value cut away (its directory still states one). Each start
# must end with status 1 and the program's own box naming the file and asking
# to reinstall, with no crash window or report, and with nothing written to
# the player's folders.
# Usage: damaged_paks.sh <program>
set -uo pipefail
program="$(realpath "$1")"
source_folder="$(dirname "$program")"
for pak in xml.pak main.pak; do
  [ -s "$source_folder/$pak" ] || { echo "FAIL: no $pak beside $program (build the content)"; exit 1; }
done

folder="$(mktemp -d "$source_folder/damaged_paks.XXXXXX")"
work="$(mktemp -d)"
trap 'rm -rf "$work" "$folder"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QV_HEADLESS=1
export ASAN_OPTIONS="detect_leaks=0"

failures=0
fail() { echo "FAIL ($1): $2"; failures=$((failures + 1)); }

# The program folder: the program linked, everything else linked beside it
# except the pak under test, which the case makes.
make_folder() {
  rm -rf "$folder" && mkdir -p "$folder"
  for entry in "$source_folder"/*; do
    case "$(basename "$entry")" in
      quorvanel|quorvanel-crash) ln "$entry" "$folder/" 2>/dev/null || cp "$entry" "$folder/" ;;
      crash.txt|*.dmp|damaged_paks.*|crash_window.*|box_quit.*|no_display.*|window_smoke.*|"$1") ;;
      *) ln -s "$entry" "$folder/" ;;
    esac
  done
}

# Inverts the bytes at a third and at two thirds of the file.
invert_two_bytes() {
  local size at byte
  size="$(stat -c %s "$1")"
  for at in $(( size / 3 )) $(( size * 2 / 3 )); do
    byte="$(od -An -tu1 -j "$at" -N1 "$1" | tr -d ' ')"
    printf "\\$(printf '%03o' $(( 255 - byte )))" |
      dd of="$1" bs=1 seek="$at" conv=notrunc status=none
  done
}

for pak in xml.pak main.pak; do
  for damage in missing cut empty folder inverted unchecked; do
    name="$pak $damage"
    make_folder "$pak"
    said="in $folder is damaged"
    case "$damage" in
      missing) said="is missing from $folder" ;;
      cut) head -c "$(( $(stat -c %s "$source_folder/$pak") / 2 ))" "$source_folder/$pak" >"$folder/$pak" ;;
      empty) : >"$folder/$pak" ;;
      folder) mkdir "$folder/$pak"; said="in $folder cannot be read" ;;
      inverted)
        cp "$source_folder/$pak" "$folder/$pak"
        invert_two_bytes "$folder/$pak"
        cmp -s "$source_folder/$pak" "$folder/$pak" && fail "$name" "the bytes were not inverted"
        ;;
      unchecked)
        head -c "$(( $(stat -c %s "$source_folder/$pak") - 8 ))" "$source_folder/$pak" >"$folder/$pak"
        invert_two_bytes "$folder/$pak"
        ;;
    esac
    message="The game's file \"$pak\" $said. Please reinstall Quorvanel."
    rm -rf "$work/home" && mkdir -p "$work/home/data" "$work/home/config" "$work/home/run"
    chmod 700 "$work/home/run"
    (cd "$work" && XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
       XDG_RUNTIME_DIR="$work/home/run" timeout 120 "$folder/quorvanel" >"$work/out.txt" 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "$name" "ended with status $status, not 1"
    grep -qF "$message" "$work/out.txt" || fail "$name" "no message: $message"
    ! grep -q "Fatal Error\|Uncaught exception\|runtime_error" "$work/out.txt" || fail "$name" "a crash report"
    [ ! -e "$folder/crash.txt" ] || fail "$name" "crash.txt written"
    written="$(find "$work/home/data" "$work/home/config" -mindepth 1 | head -5)"
    [ -z "$written" ] || fail "$name" "wrote to the player's folders: $written"
    [ "$failures" = 0 ] || { tail -20 "$work/out.txt"; break 2; }
  done
done
[ "$failures" = 0 ] || exit 1
echo "damaged paks: passed"
