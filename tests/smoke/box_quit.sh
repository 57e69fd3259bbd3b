#!/usr/bin/env bash
# A quit signal while the program's message box is up: a start with an
# unknown option shows its box, and SIGTERM (then SIGINT, then SIGHUP) closes
# it with its default answer and ends the program as that answer does, with
# the status of a refused command line (2), within seconds, leaving no box on
# the screen. The same for the box of a damaged installation, the first the
# program can show (xml.pak missing from a program folder of its own), which
# ends it with status 1.
# Usage: box_quit.sh <program>. Skipped (77) without xvfb-run, or where SDL
# cannot show its box (no X core fonts).
set -uo pipefail
source "$(dirname "$0")/xvfb_player.sh"
use_scratch_folders

box_title=""
box_shown() { xwininfo -root -tree | grep -q "\"$box_title\""; }

# close_by_signals TITLE STATUS TEXT PROGRAM ARGUMENTS...: each quit signal
# in turn closes the box TITLE that the start shows, which answers, as its
# output says, TEXT (closed: ...; answered OK) and ends with STATUS.
close_by_signals() {
  box_title="$1"
  local expected="$2" text="$3" signal before took
  shift 3
  for signal in TERM INT HUP; do
    "$@" >"$work/out.txt" 2>&1 &
    pid=$!
    if ! wait_for box_shown; then
      if grep -q "not shown" "$work/out.txt"; then
        echo "SDL cannot show its box here: skipped"; cat "$work/out.txt"; exit 77
      fi
      fail "no box \"$box_title\" shown for $*"
    fi
    before=$SECONDS
    kill -"$signal" "$pid"
    wait_end || fail "still running $wait_limit s after SIG$signal"
    took=$((SECONDS - before))
    [ "$status" = "$expected" ] || fail "$*: ended with status $status after SIG$signal, not $expected"
    [ "$took" -le 10 ] || fail "$*: ending took $took s after SIG$signal"
    grep -qF "$text (closed: the program is ending; answered OK)" "$work/out.txt" ||
      fail "$*: the box was not closed with its default answer"
    box_shown && fail "$*: the box is still on the screen after SIG$signal"
  done
}

cd "$work"
close_by_signals "FATAL ERROR" 2 "Invalid command line parameter: -bogus" "$program" -bogus

use_own_program_folder box_quit
rm "$program_folder/xml.pak"
close_by_signals "Quorvanel" 1 \
  "The game's file \"xml.pak\" is missing from $program_folder. Please reinstall Quorvanel." "$program"
echo "boxes closed by quit signals: passed"
