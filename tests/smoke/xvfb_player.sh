# Sourced by the smoke tests that play the real program on a white-rooted
# Xvfb screen of 1024 x 768 (or of QV_SMOKE_SCREEN, "WIDTHxHEIGHT"). Called as `<script> <program>`, it re-runs the
# script as `<script> <program> --inside` under xvfb-run, or ends it with 77
# (skipped) where xvfb-run is missing. Inside, it sets `program` (the
# program's real path) and `here` (the smoke folder) and points LeakSanitizer
# at the desktop libraries' suppressions.
program="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${2:-}" != "--inside" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 77; }
  # The test run exports the dummy video driver; the program shows a real
  # window on the X server.
  exec env -u QV_HEADLESS -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
    xvfb-run -a -s "-screen 0 ${QV_SMOKE_SCREEN:-1024x768}x24 -wr" bash "$0" "$program" --inside
fi
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The game's window (made again at each screen-mode switch).
game_window() { xdotool search --onlyvisible --name '^Quorvanel: Seasons of Bramblewick$' 2>/dev/null | tail -1; }

# Runs "$@" every fifth of a second until it succeeds (status 0), the
# program $pid ends, or a limit that only a hang reaches runs out.
wait_for() {
  local deadline=$((SECONDS + 120))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

# Waits for the program $pid to end (within the same limit); its status in
# $status, and pid cleared. Fails (status 1) when it is still running.
wait_end() {
  local deadline=$((SECONDS + 120))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
  status=$?
  pid=""
}

# A scratch folder `work` for the run, removed at exit with the program $pid
# killed if it still runs, and the game's data, configuration and runtime
# folders inside it; `fail` reports a failure with the program's output
# ($work/out.txt) and ends the test.
use_scratch_folders() {
  work="$(mktemp -d)"
  pid=""
  trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
  export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/Tavishkorn/Quorvanel/Meadowlark Games/config"
  chmod 700 "$XDG_RUNTIME_DIR"
}
fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out.txt"
  # The program's and the device's logs say why a window or its device was
  # not made.
  local log
  while IFS= read -r log; do
    echo "--- ${log#"$work"/}"; tail -n 40 "$log"
  done < <(find "$work" -name '*.log' 2>/dev/null)
  exit 1
}
