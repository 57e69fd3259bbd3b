#!/usr/bin/env bash
# Full screen on a wide screen, as a player meets it: the real program on a
# 1920 x 1080 Xvfb screen starts in a window, Alt+Enter fills the screen
# with the 800 x 600 picture scaled to 1440 x 1080 between two black bars,
# Alt+Enter again gives the window back, and once more full screen, which
# the options keep for the next start; that start is full screen at once,
# and a 1280 x 1024 screen gets its bars above and below.
# Usage: full_screen.sh <program>. Skipped (77) without xvfb-run.
set -uo pipefail
if [ "${2:-}" != "--inside" ]; then
  export QV_SMOKE_SCREEN="${QV_SMOKE_SCREEN:-1920x1080}"
fi
source "$(dirname "$0")/xvfb_player.sh"
use_scratch_folders
use_own_program_folder full_screen
options="$XDG_DATA_HOME/Tavishkorn/Quorvanel/Meadowlark Games/config/config_user.cfg.xml"
printf '<?xml version="1.0" encoding="utf-8"?>\n<root>\n<options full_screen="false"/>\n</root>\n' >"$options"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')


size_is() {
  local w
  w="$(game_window)"
  [ -n "$w" ] && [ "$(xwininfo -id "$w" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = "$1" ]
}
# The colour of the screen's pixel (x, y), as "r,g,b".
pixel() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
# Something other than black and white (the bare root) at (x, y).
drawn_at() { local c; c="$(pixel "$1" "$2")"; [ "$c" != "0,0,0" ] && [ "$c" != "255,255,255" ]; }
black_at() { [ "$(pixel "$1" "$2")" = "0,0,0" ]; }
focus() { xdotool windowfocus --sync "$(game_window)" 2>/dev/null; }
alt_enter() { focus; xdotool key --clearmodifiers alt+Return; }

start() {
  "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for game_window >/dev/null || fail "no window"
  focus
}

stop() {
  kill -TERM "$pid"
  wait_end || fail "still running 120 s after SIGTERM"
  [ "$status" = 0 ] || fail "ended with status $status"
}

# The picture's rectangle on this screen, as the program places it.
read -r pic_x pic_y pic_w pic_h < <(awk -v sw="$screen_w" -v sh="$screen_h" 'BEGIN {
  s = sw / 800 < sh / 600 ? sw / 800 : sh / 600
  w = int(800 * s + 0.5); h = int(600 * s + 0.5)
  print int((sw - w) / 2), int((sh - h) / 2), w, h }')
centre_x=$((pic_x + pic_w / 2)) centre_y=$((pic_y + pic_h / 2))
full_screen_shown() {
  size_is "${screen_w}x${screen_h}" && drawn_at "$centre_x" "$centre_y" || return 1
  # A bar, where the screen's shape leaves one.
  if [ "$pic_x" -gt 2 ]; then black_at 1 "$centre_y" && black_at $((screen_w - 2)) "$centre_y" || return 1; fi
  if [ "$pic_y" -gt 2 ]; then black_at "$centre_x" 1 && black_at "$centre_x" $((screen_h - 2)) || return 1; fi
  # The picture reaches its rectangle's edges.
  drawn_at $((pic_x + 2)) "$centre_y" && drawn_at $((pic_x + pic_w - 3)) "$centre_y"
}
window_shown() {
  size_is 800x600 || return 1
  local w x y
  w="$(game_window)"
  read -r x y < <(xwininfo -id "$w" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }')
  drawn_at $((x + 400)) $((y + 300))
}

start
wait_for window_shown || fail "the game did not start in an 800 x 600 window"
alt_enter
wait_for full_screen_shown || fail "Alt+Enter did not fill the ${screen_w}x${screen_h} screen with the picture between bars"
alt_enter
wait_for window_shown || fail "the second Alt+Enter did not give the window back"
alt_enter
wait_for full_screen_shown || fail "the third Alt+Enter did not fill the screen again"
stop
grep -Eq 'full_screen="(1|true)"' "$options" || fail "the options do not keep full screen: $(cat "$options")"

# The next start is full screen at once.
start
wait_for full_screen_shown || fail "a start with full screen in the options is not full screen"
stop
echo "full screen on ${screen_w}x${screen_h}: passed"
