#!/usr/bin/env bash
# A start with no display: neither DISPLAY nor WAYLAND_DISPLAY set and no
# video driver asked for. SDL would fall back to its off-screen driver and the
# program run on unseen, holding the one-instance lock; the start must end
# instead, with status 1, its box written to stderr (nobody can see it) and
# the reason in the program's log, within seconds.
# Usage: no_display.sh <program>
set -uo pipefail
program="$(realpath "$1")"
source_folder="$(dirname "$program")"
folder="$(mktemp -d "$source_folder/no_display.XXXXXX")"
work="$(mktemp -d)"
trap 'rm -rf "$work" "$folder"' EXIT
# The program in a folder of its own, so that its log meets no other test's.
for entry in "$source_folder"/*; do
  case "$(basename "$entry")" in
    quorvanel|quorvanel-crash) ln "$entry" "$folder/" 2>/dev/null || cp "$entry" "$folder/" ;;
    *.log|*.log.ini|crash.txt|*.dmp|no_display.*|damaged_paks.*|window_smoke.*|box_quit.*|crash_window.*) ;;
    *) ln -s "$entry" "$folder/" ;;
  esac
done
mkdir -p "$work/data" "$work/config" "$work/run" && chmod 700 "$work/run"

fail() {
  echo "FAIL: $*"; echo "--- output"; cat "$work/out.txt"
  echo "--- quorvanel.log"; cat "$folder/quorvanel.log" 2>/dev/null
  exit 1
}

(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u QV_HEADLESS \
   SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
   XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
   timeout 60 "$folder/quorvanel" >"$work/out.txt" 2>&1)
status=$?
[ "$status" != 124 ] || fail "still running after 60 s with no display"
[ "$status" = 1 ] || fail "ended with status $status, not 1"
grep -qF 'message box "You need 3D Acceleration": This application requires 3D Acceleration to run. (answered OK)' \
  "$work/out.txt" || fail "no box on stderr"
grep -qF '[] warning: No display for windows: ' "$folder/quorvanel.log" || fail "the log does not say why"
echo "no display: passed"
