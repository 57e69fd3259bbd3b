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
  # window on the X server. The server never resets: by default it resets
  # when its last client leaves and drops a client that connects meanwhile,
  # so a start right after a stop (or after a probe such as xdpyinfo) could
  # find no display.
  exec env -u QV_HEADLESS -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
    xvfb-run -a -s "-screen 0 ${QV_SMOKE_SCREEN:-1024x768}x24 -wr -noreset" bash "$0" "$program" --inside
fi
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The game's window (made again at each screen-mode switch).
game_window() { xdotool search --onlyvisible --name '^Quorvanel: Seasons of Bramblewick$' 2>/dev/null | tail -1; }

# The limit of the waits below, in seconds: only a hang reaches it. A build
# many times slower (ThreadSanitizer's, on a busy machine) gives a longer
# one in QV_SMOKE_WAIT_LIMIT.
wait_limit="${QV_SMOKE_WAIT_LIMIT:-120}"

# Runs "$@" every fifth of a second until it succeeds (status 0), the
# program $pid ends, or the limit runs out.
wait_for() {
  local deadline=$((SECONDS + wait_limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

# Waits for the program $pid to end (within the same limit); its status in
# $status, and pid cleared. Fails (status 1) when it is still running.
wait_end() {
  local deadline=$((SECONDS + wait_limit))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
  status=$?
  pid=""
}

# A scratch folder `work` for the run, removed at exit with the program $pid
# killed if it still runs, and the game's data, configuration and runtime
# folders inside it; `fail` reports a failure with the program's output
# ($work/out.txt) and its logs, and ends the test.
use_scratch_folders() {
  work="$(mktemp -d)"
  pid=""
  program_folder=""
  trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work" ${program_folder:+"$program_folder"}' EXIT
  export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/Tavishkorn/Quorvanel/Meadowlark Games/config"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Makes a folder of its own beside the program, named after $1 (the program
# linked, the data beside it linked in), so that what its runs write there
# (quorvanel.log, and d3d.log of the device) meets no other test's. Sets
# `program` and `program_folder`; the caller removes the folder.
link_own_program_folder() {
  program_folder="$(mktemp -d "$(dirname "$program")/$1.XXXXXX")"
  local entry
  for entry in "$(dirname "$program")"/*; do
    case "$(basename "$entry")" in
      quorvanel|quorvanel-crash) ln "$entry" "$program_folder/" 2>/dev/null || cp "$entry" "$program_folder/" ;;
      *.log|*.log.ini|crash.txt|*.dmp|crash_window.*|device_loss.*|full_screen.*|box_quit.*|no_display.*|damaged_paks.*|window_smoke.*) ;;
      *) ln -s "$entry" "$program_folder/" ;;
    esac
  done
  program="$program_folder/quorvanel"
}

# Runs the program from a folder of its own (link_own_program_folder), every
# log channel on, so that a failure shows its logs. The folder is removed at
# exit. Call after use_scratch_folders.
use_own_program_folder() {
  link_own_program_folder "$1"
  printf '[!]\n= *\n[*]\n= *\n' >"$program_folder/quorvanel.log.ini"
}

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out.txt"
  # The program's and the device's logs say why a window or its device was
  # not made.
  local log
  while IFS= read -r log; do
    echo "--- $(basename "$log")"; tail -n 40 "$log"
  done < <(find "$work" ${program_folder:+"$program_folder"} -name '*.log' 2>/dev/null)
  exit 1
}
