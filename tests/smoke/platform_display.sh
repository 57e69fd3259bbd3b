#!/usr/bin/env bash
# The window system's end of a run against a real X server: the tests
# RealDisplay* of the platform's test program (errors about the main window,
# the main window destroyed by another client, quit signals while a message
# box or dialog is up, and thousands of cursor changes, boxes and screen-mode
# switches that must end nothing) on an Xvfb screen, while busy processes
# load every core.
# Usage: platform_display.sh <tests_platform>. Skipped (77) without xvfb-run.
set -uo pipefail
tests="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${2:-}" != "--inside" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 77; }
  # The test programs start headless unless QV_HEADLESS is given empty.
  exec env -u WAYLAND_DISPLAY QV_HEADLESS= SDL_VIDEODRIVER=x11 \
    xvfb-run -a -s "-screen 0 1024x768x24 -wr -noreset" bash "$0" "$tests" --inside
fi
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
busy=()
trap '[ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null' EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
"$tests" --gtest_filter='RealDisplay*'
