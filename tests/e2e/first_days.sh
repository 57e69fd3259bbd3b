#!/usr/bin/env bash
# The first days of a new game played live by the harness's bot at a
# player's pace (tests/e2e/first_days/): watering when asked and hitting
# the snails loses no plant on days 1-3 (human.txt), and never watering
# loses plants on day 1 (dry.txt). Each scenario starts from Ann at the
# main menu (front_end's end state) and fails on its first unmet "expect".
# Usage: first_days.sh QV_E2E SESSIONS WORK
set -uo pipefail
harness="$1" sessions="$(realpath "$2")" work="$3"
scenarios="$(dirname "$(realpath "$0")")/first_days"
failed=0
for name in human dry; do
  # qv_e2e record reads the start state beside the folder it records into.
  dir="$work/sessions/$name"
  rm -rf "$work/sessions"
  mkdir -p "$dir"
  ln -s "$sessions/front_end" "$work/sessions/front_end"
  echo front_end > "$dir/start"
  if ! "$harness" record "$scenarios/$name.txt" "$dir"; then
    echo "first_days: $name.txt failed" >&2
    failed=1
  fi
done
rm -rf "$work/sessions"
exit "$failed"
