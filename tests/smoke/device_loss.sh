#!/usr/bin/env bash
# Device loss as a player meets it: the real program, full screen under Xvfb,
# is minimised and restored. Xvfb runs no window manager, so the window is
# unmapped and mapped again, as a window manager iconifies and restores it
# (the program sees the same minimise and restore). The device log then
# shows "WARNING: Device lost!", later the end of Device::restore(), and the
# next frame is drawn: its textures are made again and the window, white
# from the root behind it while it was unmapped, shows the picture again.
# Every wait is for the event itself, with a generous outer limit.
# Usage: device_loss.sh <program>. Skipped (77) without xvfb-run.
set -uo pipefail
source "$(dirname "$0")/xvfb_player.sh"
use_scratch_folders
use_own_program_folder device_loss
d3d_log="$program_folder/d3d.log"
printf '<?xml version="1.0" encoding="utf-8"?>\n<root>\n<options full_screen="true"/>\n</root>\n' \
  >"$XDG_DATA_HOME/Tavishkorn/Quorvanel/Meadowlark Games/config/config_user.cfg.xml"

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

# The device log's lines from line $1 on.
log_from() { tail -n +"$1" "$d3d_log" 2>/dev/null; }
log_lines() { wc -l <"$d3d_log" 2>/dev/null || echo 0; }
logged_since() { log_from "$1" | grep -qF -- "$2"; }
# Line number of the first line from line $1 on that holds $2 (absolute).
line_of() { log_from "$1" | grep -nF -- "$2" | head -1 | cut -d: -f1 | awk -v base="$1" '{print $1 + base - 1}'; }

# Whether the window shows anything other than white.
window_drawn() {
  import -window "$win" "$work/window.png" 2>/dev/null || return 1
  [ "$(convert "$work/window.png" -format '%[fx:minima.r+minima.g+minima.b]' info:)" != "3" ]
}

cd "$program_folder"
"$program" >"$work/out.txt" 2>&1 &
pid=$!

win="$(timeout 60 xdotool search --sync --onlyvisible --name '^Quorvanel: Seasons of Bramblewick$' 2>/dev/null | head -1)"
[ -n "$win" ] || fail "no window within 60 s"
# Without a window manager nothing gives the window the focus a full-screen
# device needs.
xdotool windowfocus --sync "$win"
wait_for 60 logged_since 1 "starting in full screen mode" || fail "the device was not made for full screen"
wait_for 120 window_drawn || fail "no frame drawn within 120 s"

# Minimise: the next present finds the device lost.
mark=$(($(log_lines) + 1))
xdotool windowunmap --sync "$win"
wait_for 60 logged_since "$mark" "WARNING: Device lost!" || fail "no \"WARNING: Device lost!\" within 60 s of minimising"

# Restore: the device is reset, its states sent again, and the next frame
# makes its textures again and draws into the window.
mark=$(($(log_lines) + 1))
xdotool windowmap --sync "$win"
xdotool windowfocus --sync "$win"
wait_for 60 logged_since "$mark" "--- end Device::restore() ---" ||
  fail "no \"--- end Device::restore() ---\" within 60 s of restoring"
restored=$(line_of "$mark" "--- end Device::restore() ---")
wait_for 60 logged_since "$((restored + 1))" "--- end Device::create_direct3d_texture() ---" ||
  fail "no texture made again after the restore within 60 s"
wait_for 60 window_drawn || fail "nothing drawn into the restored window within 60 s"
log_from "$mark" | grep -qF "Device cannot reset!" || fail "the restore did not follow a reset request"

kill -TERM "$pid"
deadline=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "still running 60 s after SIGTERM"
wait "$pid"
status=$?
pid=""
[ "$status" = 0 ] || fail "ended with status $status after SIGTERM"
echo "device loss: passed"
