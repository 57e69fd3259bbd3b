#!/usr/bin/env bash
# Plays a recorded session with the product itself ("-play -demofile=..."),
# at its own pace under the dummy drivers and with no harness inside, in
# fresh folders filled from the session's start state; then the files it
# left must equal the session's end/ byte for byte (qv_e2e compare).
# Usage: product_replay.sh PROGRAM QV_E2E SESSION WORK
set -uo pipefail
program="$1" harness="$2" session="$(realpath "$3")" work="$4"
"$harness" prepare "$session" "$work" || exit 1
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
chmod 700 "$XDG_RUNTIME_DIR"
# The recording ends with the program's own shutdown; a damaged one may
# leave it running on live input, which the time limit ends (long enough
# for any loaded machine, inside the test's own limit).
timeout 1500 "$program" -play "-demofile=$session/session.dmo"
status=$?
[ "$status" -eq 0 ] || echo "product_replay: the program ended with status $status" >&2
"$harness" compare "$session" "$work" || exit 1
exit "$status"
