# Sourced by the smoke tests that play the real program on a white-rooted
# Xvfb screen of 1024 x 768. Called as `<script> <program>`, it re-runs the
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
    xvfb-run -a -s "-screen 0 1024x768x24 -wr" bash "$0" "$program" --inside
fi
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
