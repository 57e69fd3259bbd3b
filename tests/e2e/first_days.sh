#!/usr/bin/env bash
# Days played live by the harness's bot at a player's pace
# (tests/e2e/first_days/): watering when asked and hitting the snails loses
# no plant on days 1-3 of a new game (human.txt), nor does a slow player who
# waters a plant only eight seconds after its drop shows (slow.txt); never
# watering loses plants on day 1 (dry.txt), and a six-bed farm of the later
# story keeps every plant through a day (six_beds.txt). Each scenario starts
# from a recorded session's end state (human, slow and dry from Ann at the
# main menu, front_end's end; six_beds from Larkspur Hill, chapter_3's end)
# and fails on its first unmet "expect".
# Usage: first_days.sh QV_E2E SESSIONS WORK
set -uo pipefail
harness="$1" sessions="$(realpath "$2")" work="$3"
scenarios="$(dirname "$(realpath "$0")")/first_days"
failed=0
for run in human:front_end slow:front_end dry:front_end six_beds:chapter_3; do
  name="${run%%:*}" start="${run#*:}"
  # qv_e2e record reads the start state beside the folder it records into.
  dir="$work/sessions/$name"
  rm -rf "$work/sessions"
  mkdir -p "$dir"
  ln -s "$sessions/$start" "$work/sessions/$start"
  echo "$start" > "$dir/start"
  if ! "$harness" record "$scenarios/$name.txt" "$dir"; then
    echo "first_days: $name.txt failed" >&2
    failed=1
  fi
done
rm -rf "$work/sessions"
exit "$failed"
