#!/usr/bin/env bash
# Starts the real program under Xvfb and checks it as a player would see it:
# one 800 x 600 window on the white root showing the main menu, a first run
# that asks for a name and keeps the new player, a second run that logs the
# last player in, closed by Alt+F4 and by SIGTERM with status 0 and its
# settings saved, a screenshot from the debug keys, the property window on F9,
# one instance only, and no file added to the program folder.
# Usage: window_smoke.sh <program>. Skipped (77) without xvfb-run.
set -uo pipefail
source "$(dirname "$0")/xvfb_player.sh"
work="$(mktemp -d)"
# Its runs add nothing to the program's folder: one of its own, so that no
# other test's files (their logs among them) come there while it runs.
link_own_program_folder window_smoke
trap 'rm -rf "$work" "$program_folder"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/Tavishkorn/Quorvanel/config"
chmod 700 "$XDG_RUNTIME_DIR"
user_config="$XDG_DATA_HOME/Tavishkorn/Quorvanel/config/config_user.cfg.xml"
printf '<?xml version="1.0" encoding="utf-8"?>\n<root>\n<options full_screen="false"/>\n</root>\n' >"$user_config"
registry="$XDG_CONFIG_HOME/Tavishkorn/Quorvanel/registry.xml"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every wait below is for something to happen, with this limit (in seconds)
# that only a hang reaches: a loaded machine takes many times as long as a
# quiet one.
limit=300

# Runs "$@" every tenth of a second until it succeeds (status 0) or the limit
# runs out (status 1).
wait_until() {
  local give_up=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$give_up" ] || return 1
    sleep 0.1
  done
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits for process $1 to end; its status in $status.
wait_end() {
  local pid=$1
  wait_until ended "$pid"
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    status=timeout
    return 1
  fi
  wait "$pid"
  status=$?
}

# The window carries the pack's title once the language skin is loaded.
find_window() {
  timeout "$limit" xdotool search --sync --onlyvisible --name '^Quorvanel: Seasons of Bramblewick$' 2>/dev/null | head -1
}

# The top of the window is no longer black: the logos and the loading
# screen are black there, the main menu is not.
menu_shown() {
  import -window root "$work/menu.png"
  top=$(convert "$work/menu.png" -crop 800x300+112+84 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
  [ "$top" != "0" ]
}
wait_menu() {
  wait_until menu_shown || return 1
  # The name dialogs fade in over the menu: on a loaded machine that takes
  # a while, and keys typed before they hold the focus are lost.
  sleep 3
}

# The new-user dialog's name field shows its cream face: typing before it
# is up loses the keys.
name_field_shown() {
  import -window root "$work/dialog.png"
  field=$(convert "$work/dialog.png" -format '%[pixel:p{512,371}]' info:)
  [ "$field" = "srgb(255,250,240)" ]
}
wait_name_field() {
  wait_until name_field_shown || return 1
  sleep 1
}

start() {
  "$program" >"$work/out.$1" 2>&1 &
  pid=$!
}

# The files of the program folder (its own files and the loose content);
# the runs below add none.
program_dir="$(dirname "$program")"
program_files() {
  (cd "$program_dir" && { find . -maxdepth 1 -type f; find -H config publisher -type f 2>/dev/null; } | sort)
}
files_before="$(program_files)"

# 1. The window, its pixels and Alt+F4.
start 1
win=$(find_window)
if [ -z "$win" ]; then
  fail "no window titled \"Quorvanel: Seasons of Bramblewick\" within $limit s"
  cat "$work/out.1"
else
  geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                      /Width:/{w=$2} /Height:/{h=$2} END{print w"x"h"+"x"+"y}')
  # Centred in the 1024 x 768 work area by the layer's window placement.
  [ "$geometry" = "800x600+112+84" ] || fail "window geometry $geometry, not 800x600+112+84"
  # A key skips the logos; the loading screen then fills its bar (8 s of steps).
  xdotool windowfocus --sync "$win" key space
  wait_menu
  import -window root "$work/shot.png"
  inside=$(convert "$work/shot.png" -crop 800x600+112+84 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
  outside=$(convert "$work/shot.png" -fill white -draw 'rectangle 112,84 911,683' \
            -format '%[fx:minima.r+minima.g+minima.b]' info:)
  [ "$inside" != "0" ] || fail "window area is all black: no main menu drawn"
  [ "$outside" = "3" ] || fail "screen outside the window is not all white ($outside)"
  # The first run asks for a name: the new player is kept and logged in.
  wait_name_field || fail "no new-user dialog within $limit s"
  xdotool windowfocus --sync "$win" type --delay 50 Ann
  xdotool windowfocus --sync "$win" key Return
  sleep 1
  xdotool windowfocus --sync "$win" key alt+F4
fi
wait_end "$pid" || true
[ "$status" = "0" ] || { fail "Alt+F4: process ended with $status"; cat "$work/out.1"; }
grep -Eq 'full_screen="(false|0)"' "$user_config" || fail "user configuration lost full_screen false"
for value in 'MusicVolume" type="4" bytes="32000000' 'SfxVolume" type="4" bytes="64000000' \
             'InProgress" type="4" bytes="00000000'; do
  grep -q "$value" "$registry" 2>/dev/null || fail "registry lacks ${value%%\"*}"
done

profiles=$(find "$XDG_DATA_HOME" -type d -name profiles | head -1)
users_id="$profiles/users.id"
grep -q "Ann" "$users_id" 2>/dev/null || fail "users.id does not name Ann"
grep -q "Ann" "$profiles/last_logged_user.dat" 2>/dev/null || fail "last_logged_user.dat does not hold Ann"

# 2. A new start logs Ann in without asking: typed text goes nowhere;
# SIGTERM closes it.
start 2
win=$(find_window)
[ -n "$win" ] || fail "second run shows no window"
if [ -n "$win" ]; then
  xdotool windowfocus --sync "$win" key space
  wait_menu
  xdotool windowfocus --sync "$win" type --delay 50 Bob
  xdotool windowfocus --sync "$win" key Return
  sleep 1
fi
kill -TERM "$pid"
wait_end "$pid" || true
[ "$status" = "0" ] || { fail "SIGTERM: process ended with $status"; cat "$work/out.2"; }
grep -q "Bob" "$users_id" 2>/dev/null && fail "the second run made a profile Bob"
grep -q "Ann" "$users_id" 2>/dev/null || fail "the second run lost Ann"

# 2b. The debug keys: Ctrl+Alt+D, then F11 takes a screenshot of the window
# into the data folder.
start 5
win=$(find_window)
if [ -z "$win" ]; then
  fail "debug-key run shows no window"
else
  sleep 1
  xdotool windowfocus --sync "$win" key ctrl+alt+d
  sleep 0.5
  xdotool windowfocus --sync "$win" key F11
  shot="$XDG_DATA_HOME/Tavishkorn/Quorvanel/_screenshots/image1.png"
  wait_until test -f "$shot"
  if [ -f "$shot" ]; then
    size=$(identify -format '%wx%h' "$shot")
    [ "$size" = "800x600" ] || fail "screenshot is $size, not 800x600"
  else
    fail "Ctrl+Alt+D and F11 wrote no _screenshots/image1.png"
  fi
fi
kill -TERM "$pid"
wait_end "$pid" || true
[ "$status" = "0" ] || { fail "debug-key run ended with $status"; cat "$work/out.5"; }

# 2c. The property window: with its library beside the program, F9 shows the
# panel at the right edge of the game area (its grey at the panel's left
# margin), and a second F9 hides it. Nothing in the output tells of a failed
# load.
if [ -f "$program_dir/libproperty_wnd.so" ]; then
  start 6
  win=$(find_window)
  if [ -z "$win" ]; then
    fail "property window run shows no window"
  else
    xdotool windowfocus --sync "$win" key space
    wait_menu
    panel_pixel() {
      import -window root "$work/panel.png"
      convert "$work/panel.png" -format '%[pixel:p{593,384}]' info:
    }
    # The pixel is (or, with "!", is not) the panel's grey; the last pixel
    # read in $pixel.
    panel_is() {
      pixel=$(panel_pixel)
      if [ "${1:-}" = "!" ]; then [ "$pixel" != "srgb(48,48,56)" ]
      else [ "$pixel" = "srgb(48,48,56)" ]; fi
    }
    wait_panel() { wait_until panel_is "$@"; }
    [ "$(panel_pixel)" != "srgb(48,48,56)" ] || fail "the menu has the panel's grey where the panel goes"
    xdotool windowfocus --sync "$win" key F9
    wait_panel || fail "F9 shows no property panel at the right edge ($pixel)"
    xdotool windowfocus --sync "$win" key F9
    wait_panel ! || fail "a second F9 leaves the property panel shown"
  fi
  kill -TERM "$pid"
  wait_end "$pid" || true
  [ "$status" = "0" ] || { fail "property window run ended with $status"; cat "$work/out.6"; }
  if grep -qi "no property window\|property_wnd_interface" "$work/out.6" "$program_dir/quorvanel.log" 2>/dev/null; then
    fail "the property window library failed to load"
  fi
fi

# 3. One instance: a second start raises the first and exits.
start 3
first=$pid
win=$(find_window)
[ -n "$win" ] || fail "third run shows no window"
xmessage -geometry 1024x768+0+0 "cover" &
cover=$!
timeout "$limit" xdotool search --sync --onlyvisible --class Xmessage >/dev/null || fail "no xmessage window"
start 4
wait_end "$pid" || true
[ "$status" = "0" ] || fail "second instance ended with $status"
grep -q "" "$work/out.4" && cat "$work/out.4"
# The first instance raises itself when the second tells it to.
# xwininfo lists the root's children from the top of the stack down.
first_on_top() {
  order=$(xwininfo -root -children | grep -E '"Quorvanel: Seasons of Bramblewick"|"xmessage"' | awk '{print $1}')
  [ "$(printf '0x%x' "$win")" = "$(echo "$order" | head -1)" ]
}
wait_until first_on_top || fail "first instance not raised above the cover: $order"
[ "$(xwininfo -root -children | grep -c '"Quorvanel: Seasons of Bramblewick"')" = "1" ] || fail "the second instance mapped a window"
kill "$cover" 2>/dev/null
kill -TERM "$first"
wait_end "$first" || true
[ "$status" = "0" ] || fail "first instance ended with $status"

added="$(comm -13 <(echo "$files_before") <(program_files))"
[ -z "$added" ] || fail "the runs added files to the program folder: $added"

[ "$failures" = "0" ] && echo "window smoke test passed"
exit $((failures > 0))
