#!/usr/bin/env bash
# A signal in a farm day ends the program the way the window's close does:
# SIGTERM (a desktop logging out), SIGINT (Ctrl+C in a terminal) and SIGHUP
# (a closed terminal) each end a day of a new game with status 0 and the
# saved game written after the signal (the harness checks both). The day is
# reached as first_days/human.txt reaches it, from Ann at the main menu.
# Usage: signals.sh QV_E2E SESSIONS WORK
set -uo pipefail
harness="$1" sessions="$(realpath "$2")" work="$3"
here="$(dirname "$(realpath "$0")")"
failed=0
for signal in TERM INT HUP; do
  dir="$work/sessions/$signal"
  rm -rf "$work/sessions"
  mkdir -p "$dir"
  ln -s "$sessions/front_end" "$work/sessions/front_end"
  echo front_end > "$dir/start"
  { sed '/^wait screen GameScreen$/q' "$here/first_days/human.txt"
    echo "wait updates 200"
    echo "signal $signal"; } > "$work/$signal.txt"
  if ! "$harness" record "$work/$signal.txt" "$dir"; then
    echo "signals: SIG$signal in a farm day did not end the program with the game saved" >&2
    failed=1
  fi
done
rm -rf "$work/sessions"
exit "$failed"
