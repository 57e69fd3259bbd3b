#!/usr/bin/env bash
# The crash window as a player meets it: "quorvanel -crash" under Xvfb, from
# its program folder, maps "Fatal Error!"; a click on "Close Now" ends the
# program by SIGSEGV, leaving crash.txt in that folder.
# Usage: crash_window.sh <program>. Skipped (77) without xvfb-run or xdotool.
set -uo pipefail
program="$(realpath "$1")"

if [ "${2:-}" != "--inside" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 77; }
  command -v xdotool >/dev/null || { echo "xdotool missing: skipped"; exit 77; }
  exec env -u QV_HEADLESS -u WAYLAND_DISPLAY -u QV_CRASH_REPORT_HOST SDL_VIDEODRIVER=x11 \
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$program" --inside
fi

work="$(mktemp -d)"
# A program folder of its own (the program and its helper linked, the data
# beside them), so that its crash.txt and dump meet no other test's.
folder="$(mktemp -d "$(dirname "$program")/crash_window.XXXXXX")"
trap 'rm -rf "$work" "$folder"' EXIT
for entry in "$(dirname "$program")"/*; do
  case "$(basename "$entry")" in
    quorvanel|quorvanel-crash) ln "$entry" "$folder/" 2>/dev/null || cp "$entry" "$folder/" ;;
    crash.txt|*.dmp|crash_window.*) ;;
    *) ln -s "$entry" "$folder/" ;;
  esac
done
program="$folder/quorvanel"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="allow_user_segv_handler=1:detect_leaks=0"
cd "$folder"
# The helper's waits (the application's message, the call-stack walk, the
# grace of the crashed process) as long as a hang, as in the other crash
# tests: a loaded machine must not end them early.
export QV_CRASH_HELPER_WAIT_MS=120000
"$program" -crash >"$work/out.txt" 2>&1 &
pid=$!
# Every wait is for something to happen, with a limit (in seconds) that only
# a hang reaches. The sanitizer build takes some 11 s to map the window on
# a quiet machine, many times that on a loaded one.
limit=300
window="$(timeout "$limit" xdotool search --sync --onlyvisible --name '^Fatal Error!$' 2>/dev/null | head -1)"
if [ -z "$window" ]; then
  echo "FAIL: no Fatal Error! window within $limit s"; cat "$work/out.txt"; kill -KILL $pid; exit 1
fi
# "Close Now" spans the client width at (8, 268, 384, 24): click its middle,
# again every few seconds while the program lives (a click that comes
# before the window reads its input is lost).
give_up=$((SECONDS + limit))
while kill -0 $pid 2>/dev/null && [ "$SECONDS" -lt "$give_up" ]; do
  xdotool mousemove --window "$window" 200 280 click 1 2>/dev/null
  for _ in $(seq 50); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
done
if kill -0 $pid 2>/dev/null; then
  echo "FAIL: still running $limit s after Close Now"; kill -KILL $pid; exit 1
fi
wait $pid
status=$?
[ "$status" = 139 ] || { echo "FAIL: ended with status $status, not by SIGSEGV"; exit 1; }
[ -s "$folder/crash.txt" ] || { echo "FAIL: no crash.txt in the program folder"; exit 1; }
head -c 13 "$folder/crash.txt" | grep -q "^Exception: A" || { echo "FAIL: crash.txt begins wrongly"; exit 1; }
echo "crash window: passed"
