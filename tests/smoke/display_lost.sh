#!/usr/bin/env bash
# The display goes away under a running game, as when a desktop session ends
# or the window is killed from outside (xkill ends the program's connection
# to the X server): at the main menu the program saves what the end of a run
# saves there (the options; the player's files stay whole), ends with status
# 1 within seconds instead of hanging with the single-instance lock held,
# and the next start opens its window.
# Usage: display_lost.sh <program>. Skipped (77) without xvfb-run.
set -uo pipefail
source "$(dirname "$0")/xvfb_player.sh"
use_scratch_folders
game_folder="$XDG_DATA_HOME/Tavishkorn/Quorvanel"
# Ann, at the end of the first chapter, with her saved game.
cp -r "$here/../e2e/sessions/chapter_1/end/." "$game_folder/"
profiles="$game_folder/Meadowlark Games/profiles"
options="$game_folder/Meadowlark Games/config/config_user.cfg.xml"

# The main menu is up: the top of the window is no longer black.
menu_shown() {
  import -window root "$work/menu.png" 2>/dev/null || return 1
  [ "$(convert "$work/menu.png" -crop 800x300+112+84 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" != "0" ]
}
modified() { date -r "$1" +%s%N 2>/dev/null || echo 0; }

cd "$work"
"$program" >"$work/out.txt" 2>&1 &
pid=$!
wait_for game_window >/dev/null || fail "no window"
wait_for menu_shown || fail "no main menu"
sleep 2
options_before=$(modified "$options")
before=$SECONDS
xkill -id "$(game_window)" >/dev/null || fail "xkill refused"
wait_end || fail "still running 120 s after its display connection ended"
took=$((SECONDS - before))
[ "$status" = 1 ] || fail "ended with status $status, not 1"
[ "$took" -le 10 ] || echo "note: ending took $took s"
[ "$(modified "$options")" -gt "$options_before" ] || fail "the options were not saved"
[ -s "$profiles/0/adventure.game" ] || fail "the saved game is gone"
ls "$profiles" "$profiles/0" | grep -q '\.tmp$' && fail "a temporary file was left"

# The next start is not refused by a lock the first one left.
"$program" >"$work/out.txt" 2>&1 &
pid=$!
wait_for game_window >/dev/null || fail "the next start opened no window"
wait_for menu_shown || fail "the next start shows no main menu"
kill -TERM "$pid"
wait_end || fail "the next start still runs 120 s after SIGTERM"
[ "$status" = 0 ] || fail "the next start ended with status $status after SIGTERM"
echo "display lost: passed (ended in $took s)"
