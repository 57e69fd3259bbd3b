#!/usr/bin/env bash
# The display goes away under a farm day. By default the program's connection
# to the X server ends (xkill), as when a desktop session ends; with
# QV_DISPLAY_END=windowclose the game's window is destroyed by another client
# (xdotool windowclose), as a window manager or a session tool may do. Either
# way the program saves the game of that moment, the player's profile and the
# options, and ends with status 1 within 10 s, instead of hanging with the
# single-instance lock held or ending without a word; after a lost
# connection the next start opens its window.
# The day is chapter_3's: from chapter_2's end (a game saved in the middle of
# a day) the program plays that session's recording itself (-play), which
# continues the day from the main menu. A playback works on a copy of the
# player's files (playback/ under the game's folder): the files checked are
# that copy's.
# With QV_SMOKE_AUDIO_THREAD=1 SDL's audio thread must be running (calling
# the mixer) when the display goes, as it does in a player's game; the
# ThreadSanitizer build runs the script so, and any report of it fails.
# Usage: display_lost.sh <program>. Skipped (77) without xvfb-run.
set -uo pipefail
source "$(dirname "$0")/xvfb_player.sh"
use_scratch_folders
how="${QV_DISPLAY_END:-xkill}"
sessions="$here/../e2e/sessions"
game_folder="$XDG_DATA_HOME/Tavishkorn/Quorvanel"
cp -r "$sessions/chapter_2/end/." "$game_folder/"
start_game="$sessions/chapter_2/end/Meadowlark Games/profiles/0/adventure.game"
copy="$game_folder/playback/Tavishkorn/Quorvanel/Meadowlark Games"
profiles="$copy/profiles"
options="$copy/config/config_user.cfg.xml"

# The day is on: the day's clock shows its face at the window's top right
# and the stats panel its frame at the top left (the main menu and the
# loading screen before the day show neither).
day_shown() {
  import -window root "$work/day.png" 2>/dev/null || return 1
  [ "$(convert "$work/day.png" -format '%[pixel:p{808,120}] %[pixel:p{130,100}]' info:)" = \
    "srgb(253,246,232) srgb(133,99,67)" ]
}
# A file's time of change, in nanoseconds (0 when it is missing).
modified() { stat -c '%.9Y' "$1" 2>/dev/null | tr -d . || echo 0; }
# SDL names the thread that calls an output device's callback "SDLAudioP<id>".
audio_thread_runs() { grep -qs '^SDLAudioP' /proc/"$pid"/task/*/comm; }
# ThreadSanitizer stops the program at its first report (halt_on_error).
no_thread_reports() {
  ! grep -q "ThreadSanitizer" "$work/out.txt" || fail "ThreadSanitizer reported $1"
}

cd "$work"
"$program" -play "-demofile=$sessions/chapter_3/session.dmo" >"$work/out.txt" 2>&1 &
pid=$!
wait_for game_window >/dev/null || fail "no window"
wait_for day_shown || fail "the farm day was not reached"
sleep 2
if [ "${QV_SMOKE_AUDIO_THREAD:-0}" = 1 ]; then
  audio_thread_runs || fail "no audio thread of SDL runs in the farm day"
fi
window="$(game_window)"
touch "$work/mark"
mark=$(modified "$work/mark")
before=$SECONDS
case "$how" in
  xkill) xkill -id "$window" >/dev/null || fail "xkill refused" ;;
  windowclose) xdotool windowclose "$window" || fail "xdotool windowclose refused" ;;
  *) fail "unknown way to end the display: $how" ;;
esac
wait_end || fail "still running $wait_limit s after $how"
took=$((SECONDS - before))
no_thread_reports "after $how"
[ "$status" = 1 ] || fail "ended with status $status after $how, not 1"
[ "$took" -le 10 ] || fail "ending took $took s after $how"
for file in "$profiles/0/adventure.game" "$profiles/0/user.dat" "$options"; do
  [ -s "$file" ] || fail "$(basename "$file") is missing after $how"
  [ "$(modified "$file")" -ge "$mark" ] || fail "$(basename "$file") was not saved after $how"
done
cmp -s "$start_game" "$profiles/0/adventure.game" && fail "the saved game is the one the day started from"
ls "$profiles" "$profiles/0" | grep -q '\.tmp$' && fail "a temporary file was left"

# The next start is not refused by a lock the first one left.
if [ "$how" = xkill ]; then
  "$program" >"$work/out.txt" 2>&1 &
  pid=$!
  wait_for game_window >/dev/null || fail "the next start opened no window"
  kill -TERM "$pid"
  wait_end || fail "the next start still runs $wait_limit s after SIGTERM"
  no_thread_reports "in the next start"
  [ "$status" = 0 ] || fail "the next start ended with status $status after SIGTERM"
fi
echo "display lost ($how): passed (ended in $took s)"
