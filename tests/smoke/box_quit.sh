#!/usr/bin/env bash
# A quit signal while the program's message box is up: a start with an
# unknown option shows its box, and SIGTERM (then SIGINT, then SIGHUP) closes
# it with its default answer and ends the program as that answer does, with
# the status of a refused command line (2), within seconds, leaving no box on
# the screen.
# Usage: box_quit.sh <program>. Skipped (77) without xvfb-run, or where SDL
# cannot show its box (no X core fonts).
set -uo pipefail
source "$(dirname "$0")/xvfb_player.sh"
use_scratch_folders

box_shown() { xwininfo -root -tree | grep -q '"FATAL ERROR"'; }

cd "$work"
for signal in TERM INT HUP; do
  "$program" -bogus >"$work/out.txt" 2>&1 &
  pid=$!
  if ! wait_for box_shown; then
    if grep -q "not shown" "$work/out.txt"; then
      echo "SDL cannot show its box here: skipped"; cat "$work/out.txt"; exit 77
    fi
    fail "no box shown for -bogus"
  fi
  before=$SECONDS
  kill -"$signal" "$pid"
  wait_end || fail "still running $wait_limit s after SIG$signal"
  took=$((SECONDS - before))
  [ "$status" = 2 ] || fail "ended with status $status after SIG$signal, not 2"
  [ "$took" -le 10 ] || fail "ending took $took s after SIG$signal"
  grep -q 'Invalid command line parameter: -bogus (closed: the program is ending; answered OK)' "$work/out.txt" ||
    fail "the box was not closed with its default answer"
  box_shown && fail "the box is still on the screen after SIG$signal"
done
echo "box closed by quit signals: passed"
