#!/usr/bin/env bash
# What the program costs when it has little to do, measured on the Release
# program:
#  - the idle main menu: the program at its own pace under Xvfb, logged in as
#    the player of the late-game session, left alone, in a window (on a
#    1024 x 768 screen) and full screen (on a 1920 x 1080 screen); its CPU
#    share of one core over 10 s of real time, per thread, and the threads it
#    starts per second (with perf);
#  - the comics page, the world map and the towns (with xdotool, and
#    ImageMagick's import to tell the page shown): a new game of the first
#    chapter's player, its adventure clicked open, then Bramblewick clicked
#    on the map, under its first tip; then the late-game player continued
#    in Hollowmere and each other town opened from the map, each playing
#    its scene; the CPU share of each page left alone, as for the menu;
#  - the farm-day frame: the late-game session chapter_5 played by the
#    end-to-end harness through the real screens; the median main-thread CPU
#    time of one update with its draw and present on the day's play screen,
#    the program kept to one processor (the last this script may use, the
#    same for both builds) where taskset is there, and with a reference
#    the two builds' farm days played back to back after their idle
#    figures: on a virtual machine the median of a run left to move between
#    processors wandered by a third from run to run, and one processor's
#    speed drifts over minutes (one ran the farm day in 0.19 ms while
#    another took 0.28 ms, and later the first took 0.28 ms too).
# Usage: bench/quiet_program.sh [BUILD] [SECONDS]
#        bench/quiet_program.sh BUILD REFERENCE [SECONDS [RUNS]]
#   BUILD: a Release build folder with quorvanel and qv_e2e built (default
#   build/release); SECONDS: the idle measurement (default 10).
#   REFERENCE: a second such build folder (of another commit, say): the two
#   builds are measured in turn RUNS times each (default 3), which one goes
#   first changing every run so that a drift of the machine's load falls on
#   both, and each figure is printed as the median of its runs for both
#   builds with their ratio (BUILD over REFERENCE; at or under 1.0, BUILD
#   costs no more). Each build plays the sessions of its own source tree.
set -euo pipefail
script_root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$script_root/build/release}")"
reference=""
if [ $# -ge 2 ] && [ -d "$2" ]; then
  reference="$(realpath "$2")"
  shift
fi
seconds="${2:-10}"
runs="${3:-3}"
top="$(mktemp -d "${TMPDIR:-/tmp}/qv_quiet.XXXXXX")"
trap 'rm -rf "$top"' EXIT
for b in "$build" $reference; do
  for exe in quorvanel qv_e2e; do
    [ -x "$b/$exe" ] || { echo "quiet_program: $b/$exe is not built" >&2; exit 2; }
  done
done
command -v xvfb-run >/dev/null || { echo "quiet_program: xvfb-run is missing" >&2; exit 2; }

# The source tree a build folder was configured from (its sessions are the
# ones its program plays back); the script's own tree when it cannot tell.
source_root() {
  local home
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$home" ] && [ -d "$home/tests/e2e/sessions" ]; then echo "$home"; else echo "$script_root"; fi
}

# The farm-day run's processor: the last of those this script may run on.
one_processor=()
if command -v taskset >/dev/null; then
  last_cpu="$(taskset -pc $$ 2>/dev/null | sed 's/.*: *//' | tr ',' '\n' | tail -n 1 | sed 's/.*-//')"
  case "$last_cpu" in
    '' | *[!0-9]*) ;;
    *) one_processor=(taskset -c "$last_cpu") ;;
  esac
fi

# Every figure of one build, printed as it is measured.
measure() {
local build="$1" root session
work="$2"
root="$(source_root "$1")"
session="$root/tests/e2e/sessions/chapter_5"
mkdir -p "$work"
# ---- the idle main menu, in a window and full screen on a 1920 x 1080 screen
for mode in window full_screen; do
"$build/qv_e2e" prepare "$session" "$work/idle_$mode" >/dev/null
chmod 700 "$work/idle_$mode/runtime"
screen=1024x768
if [ "$mode" = full_screen ]; then
  screen=1920x1080
  sed -i 's/full_screen="[a-z0-9]*"/full_screen="true"/' \
    "$work/idle_$mode/data/Tavishkorn/Quorvanel/Meadowlark Games/config/config_user.cfg.xml"
fi
XDG_DATA_HOME="$work/idle_$mode/data" XDG_CONFIG_HOME="$work/idle_$mode/config" \
XDG_RUNTIME_DIR="$work/idle_$mode/runtime" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
  program="$1" seconds="$2" work="$3" mode="$4"
  "$program" >/dev/null 2>&1 & pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  # Start-up loads the common resources on the below-normal-priority loader
  # threads: the menu is up once they have worked and then stayed quiet for
  # 3 s (a generous limit for slow machines).
  loaders() { cat /proc/$pid/task/*/stat 2>/dev/null | awk "\$19 > 0 {s += \$14 + \$15} END {print s + 0}"; }
  quiet=0 last=0
  for _ in $(seq 1 600); do
    sleep 0.5
    now=$(loaders)
    if [ "$now" -gt 0 ] && [ $((now - last)) -le 1 ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    [ $quiet -ge 6 ] && break
  done
  # The animation of the meadow runs in full some seconds after the menu shows:
  # the idle menu is measured after 15 s of it.
  sleep 15
  tck=$(getconf CLK_TCK)
  snap() { for t in /proc/$pid/task/*; do echo "$(basename "$t") $(tr " " _ < "$t/comm") $(awk "{print \$14 + \$15}" "$t/stat")"; done | sort; }
  snap > "$work/t0"; t0=$(date +%s.%N)
  if command -v perf >/dev/null && perf stat -e task:task_newtask -p $pid -x, -o "$work/newtask" sleep "$seconds" 2>/dev/null; then
    started=$(grep newtask "$work/newtask" | cut -d, -f1)
  else
    sleep "$seconds"; started=""
  fi
  snap > "$work/t1"; t1=$(date +%s.%N)
  join "$work/t0" "$work/t1" | awk -v d="$(echo "$t1 - $t0" | bc -l)" -v tck="$tck" -v started="$started" -v secs="$seconds" -v mode="$mode" "
    { share = (\$5 - \$3) / tck / d * 100; total += share; line[NR] = sprintf(\"  thread %-8s %-16s %5.1f %%\", \$1, \$2, share) }
    END {
      printf \"idle main menu (%s): %.1f %% of one core over %.1f s of real time\n\", mode, total, d
      for (i = 1; i <= NR; ++i) print line[i]
      if (started != \"\") printf \"  threads started: %.1f per second\n\", started / secs
      else print \"  threads started: not counted (no perf)\"
    }"
' bash "$build/quorvanel" "$seconds" "$work" "$mode"
done

# ---- the comics page, the world map and the towns
# What both page runs share, sourced by each: the program started at the
# menu, its CPU share over a while, which page shows, and clicks.
cat > "$work/pages.sh" <<'PAGES'
program="$1" seconds="$2"
"$program" >/dev/null 2>&1 & pid=$!
trap "kill $pid 2>/dev/null" EXIT
tck=$(getconf CLK_TCK)
cpu() { cat /proc/$pid/task/*/stat 2>/dev/null | awk '{s += $14 + $15} END {print s + 0}'; }
share() {
  a=$(cpu) t0=$(date +%s.%N); sleep "$seconds"; b=$(cpu) t1=$(date +%s.%N)
  printf "%s: %.1f %% of one core over %.1f s of real time\n" "$1" \
    "$(echo "($b - $a) / $tck / ($t1 - $t0) * 100" | bc -l)" "$(echo "$t1 - $t0" | bc -l)"
}
# The menu is up once the loader threads (below normal priority) have
# worked and then stayed quiet for 3 s (a generous limit).
loaders() { cat /proc/$pid/task/*/stat 2>/dev/null | awk '$19 > 0 {s += $14 + $15} END {print s + 0}'; }
quiet=0 last=0
for _ in $(seq 1 600); do
  sleep 0.5; now=$(loaders)
  if [ "$now" -gt 0 ] && [ $((now - last)) -le 1 ]; then quiet=$((quiet + 1)); else quiet=0; fi
  last=$now
  [ $quiet -ge 6 ] && break
done
sleep 2
window=$(xdotool search --sync --onlyvisible --class "" | tail -1)
# Which page shows, told by one pixel near the top left corner of the
# picture: the map's parchment (216, 187, 116), the menu's sky, the
# comics page's paper, or another page (a town, darkened under its
# first tip).
page() {
  local at r g b
  at=$(xdotool getwindowgeometry "$window" | awk '/Position/ {split($2, p, ","); print p[1] + 20 "x" p[2] + 20}')
  IFS=, read -r r g b < <(import -window root -crop "1x1+${at%x*}+${at#*x}" -depth 8 \
    -format "%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]" info:- 2>/dev/null)
  if [ -z "$b" ]; then echo none
  elif [ $(( (r - 216) * (r - 216) + (g - 187) * (g - 187) + (b - 116) * (b - 116) )) -lt 400 ]; then echo map
  elif [ "$b" -gt "$r" ]; then echo menu
  elif [ "$b" -gt 180 ]; then echo comics
  else echo other; fi
}
# A press while the menu still fades in, or the first one on a window
# without the input focus, is no click: the click is given again until
# the page shows (for a minute at most).
click() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" $(($1 - 3)) $(($2 - 3)); sleep 0.3
  xdotool mousemove --window "$window" "$1" "$2"; sleep 0.5; xdotool click 1; sleep 0.3
  xdotool mousemove --window "$window" 799 599; sleep 2
}
open_page() {
  for _ in $(seq 1 20); do
    [ "$(page)" = "$1" ] && { sleep 3; return 0; }
    click "$2" "$3"
  done
  echo "$1: not measured (the page did not open; $(page) shows)"
  return 1
}
# A town from the map, by its button's centre: the town is up once the map
# no longer shows; its scene is measured after 3 s.
town() {
  for _ in $(seq 1 20); do
    [ "$(page)" = map ] || break
    click "$2" "$3"
  done
  if [ "$(page)" = map ]; then
    echo "town ($1): not measured (the town did not open)"
  else
    sleep 3
    share "town ($1)"
  fi
}
PAGES
if command -v xdotool >/dev/null && command -v import >/dev/null; then
  "$build/qv_e2e" prepare "$root/tests/e2e/sessions/chapter_1" "$work/pages" >/dev/null
  chmod 700 "$work/pages/runtime"
  XDG_DATA_HOME="$work/pages/data" XDG_CONFIG_HOME="$work/pages/config" \
  XDG_RUNTIME_DIR="$work/pages/runtime" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    source "$3"
    # Adventure: a new game opens on the comics page; Continue: the world map.
    open_page comics 400 274 && share "comics page" &&
      open_page map 395 550 && share "world map" || exit 0
    # Bramblewick, the first town, on the map (its button is 76 x 68 at
    # 110, 390); a new game'"'"'s first town shows its first tip over the street.
    town "Bramblewick, under its first tip" 148 424
  ' bash "$build/quorvanel" "$seconds" "$work/pages.sh"
  # The four towns with their scenes, no tip over them: the late-game
  # player, continued in Hollowmere, then each town from the map (the
  # town'"'"'s "To the map" button is 200 x 48 at 584, 536).
  "$build/qv_e2e" prepare "$session" "$work/towns" >/dev/null
  chmod 700 "$work/towns/runtime"
  XDG_DATA_HOME="$work/towns/data" XDG_CONFIG_HOME="$work/towns/config" \
  XDG_RUNTIME_DIR="$work/towns/runtime" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    source "$3"
    # Adventure, then Continue in the new-or-continue box.
    open_page menu 400 274 >/dev/null; click 400 274; click 406 370
    # The town'"'"'s stats panel stands at the corner page() reads.
    case "$(page)" in menu | map | none) echo "towns: not measured (no town opened; $(page) shows)"; exit 0 ;; esac
    sleep 3
    share "town (Hollowmere)"
    for t in "Mossford 338 334" "Larkspur Hill 518 394" "Bramblewick 148 424"; do
      set -- $t
      open_page map 684 560 || exit 0
      town "${*:1:$#-2}" "${@: -2:1}" "${@: -1}"
    done
  ' bash "$build/quorvanel" "$seconds" "$work/pages.sh"
else
  echo "comics page, world map, town: not measured (no xdotool or ImageMagick import)"
fi

}

# The farm-day frame of one build, printed as it is measured.
farm_day() {
local build="$1" session work="$2"
session="$(source_root "$1")/tests/e2e/sessions/chapter_5"
mkdir -p "$work"
rm -rf "$work/play"
(cd "$build" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QV_HEADLESS=1 \
  QV_E2E_FRAME_TIMES="$work/frames.txt" "${one_processor[@]}" ./qv_e2e play "$session" "$work/play" >/dev/null 2>&1) || true
awk '$1 == "GameScreen" { print $2 }' "$work/frames.txt" | sort -n | awk '
  { t[NR] = $1 }
  END {
    if (NR == 0) { print "farm-day frame: no frame of the play screen was timed"; exit 1 }
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "farm-day frame (chapter_5, update + draw + present): median %.3f ms of main-thread CPU over %d frames (10 %%: %.3f ms, 90 %%: %.3f ms)\n", m / 1e6, NR, t[int(NR * 0.1) + 1] / 1e6, t[int(NR * 0.9)] / 1e6
  }'
}

if [ -z "$reference" ]; then
  measure "$build" "$top/only"
  farm_day "$build" "$top/only"
  exit
fi

# The figures of one run's printout, one "name<TAB>value" a line: each
# share of a core (per cent) and the farm-day frame's median (ms).
figures() {
  awk '
    /^farm-day frame/ && match($0, /median [0-9.]+ ms/) {
      printf "farm-day frame, median (ms)\t%s\n", substr($0, RSTART + 7, RLENGTH - 10); next }
    /^[^ ].*: [0-9.]+ % of one core/ {
      i = index($0, ": "); rest = substr($0, i + 2); split(rest, v, " ")
      printf "%s (%% of a core)\t%s\n", substr($0, 1, i - 1), v[1] }' "$1"
}
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then order="this reference"; else order="reference this"; fi
  for side in $order; do
    if [ "$side" = this ]; then b="$build"; else b="$reference"; fi
    echo "== run $run of $runs, $side build ($b)"
    measure "$b" "$top/$side.$run" | tee "$top/$side.$run.out" || true
  done
  # The two builds' farm days back to back: the speed of a virtual
  # machine's processor drifts over the minutes the idle figures take.
  for side in $order; do
    if [ "$side" = this ]; then b="$build"; else b="$reference"; fi
    echo "== run $run of $runs, farm day, $side build ($b)"
    farm_day "$b" "$top/$side.$run" | tee -a "$top/$side.$run.out" || true
    figures "$top/$side.$run.out" > "$top/$side.$run.fig"
  done
done
echo
echo "== medians of $runs runs each: this build ($build) over the reference ($reference)"
for side in this reference; do
  for run in $(seq 1 "$runs"); do awk -v s="$side" -F '\t' '{ print s "\t" $0 }' "$top/$side.$run.fig"; done
done | awk -F '\t' '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n == 0 ? "" : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2)
  }
  { if (!($2 in seen)) { seen[$2] = 1; names[++count] = $2 }
    values[$1, $2] = values[$1, $2] " " $3 }
  END {
    printf "%-52s %10s %10s %7s\n", "figure", "this", "reference", "ratio"
    for (k = 1; k <= count; ++k) {
      n = names[k]; a = median(values["this", n]); b = median(values["reference", n])
      if (a == "" || b == "") { printf "%-52s %10s %10s %7s\n", n, a == "" ? "-" : a, b == "" ? "-" : b, "-"; continue }
      printf "%-52s %10.3f %10.3f %7s\n", n, a, b, (b > 0 ? sprintf("%.2f", a / b) : "-")
    }
  }'
