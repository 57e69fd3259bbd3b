#!/usr/bin/env bash
# The real program, headless, with patches and their automatic updates on,
# beside a patch service on this computer: once the main menu is up, the
# session's downloader fetches the manifest and the installer downloads the
# new patch into the player's patches folder, on their threads, while the
# main loop runs (the cursor thread and SDL's audio thread calling the mixer
# beside them). The program keeps running, then ends on SIGTERM with status 0.
# The service's address reaches the program as a patch would bring it: a
# patch folder in the program folder whose properties.xml overlays the
# program's own (a copy of which lies unpacked there too, where the patch
# scan looks for the program's XML files). Any ThreadSanitizer report
# fails the test.
# Usage: patches_service.sh <program>
set -uo pipefail
program="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source_folder="$(dirname "$program")"
command -v python3 >/dev/null || { echo "python3 missing: skipped"; exit 77; }

work="$(mktemp -d)"
folder="$(mktemp -d "$source_folder/patches_service.XXXXXX")"
pid="" server=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null
      rm -rf "$work" "$folder"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QV_HEADLESS=1
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
player="$XDG_DATA_HOME/Tavishkorn/Quorvanel/Meadowlark Games"

fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$work/out.txt" 2>/dev/null
  echo "--- service log"; cat "$work/service.txt" 2>/dev/null
  local log
  for log in "$folder"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }
  done
  exit 1
}
# ThreadSanitizer stops the program at its first report (halt_on_error).
no_thread_reports() {
  ! grep -q "ThreadSanitizer" "$work/out.txt" || fail "ThreadSanitizer reported $1"
}
ended_early() {
  wait "$pid"
  local status=$?
  pid=""
  no_thread_reports "$1"
  fail "the program ended (status $status) $1"
}

# The program folder: the program linked, the data linked beside it; the
# application file with both patch settings on and the load progress off,
# and the program's XML file the overlay names.
for entry in "$source_folder"/*; do
  case "$(basename "$entry")" in
    quorvanel|quorvanel-crash) ln "$entry" "$folder/" 2>/dev/null || cp "$entry" "$folder/" ;;
    config) ;;
    *.log|*.log.ini|crash.txt|*.dmp|patches_service.*|damaged_paks.*|crash_window.*|device_loss.*|full_screen.*) ;;
    *) ln -s "$entry" "$folder/" ;;
  esac
done
cp -r "$source_folder/config" "$folder/config"
sed -i 's/use_auto_patches_updates="false"/use_auto_patches_updates="true"/; s/use_patches="false"/use_patches="true"/
        s/show_load_progress="true"/show_load_progress="false"/' "$folder/config/config.cfg.xml"
grep -q 'use_auto_patches_updates="true" use_patches="true"' "$folder/config/config.cfg.xml" &&
  grep -q 'show_load_progress="false"' "$folder/config/config.cfg.xml" ||
  fail "the application file's settings were not found"
mkdir -p "$folder/xml"
cp "$here/../../content/xml/properties.xml" "$folder/xml/properties.xml"
printf '[!]\n= *\n[*]\n= *\n' >"$folder/quorvanel.log.ini"

# The service: a manifest offering one patch for this language, and its pak.
mkdir -p "$work/service"
printf 'The bytes of patch 7.\n' >"$work/service/7.pak"
# The game's digest text is the first half of the MD5 in hex.
md5="$(md5sum "$work/service/7.pak" | cut -c1-16)"
(cd "$work/service" && exec python3 -u -m http.server 0 --bind 127.0.0.1) >"$work/service.txt" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port="$(sed -nE 's/^Serving HTTP on .* port ([0-9]+).*/\1/p' "$work/service.txt")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the patch service did not start"
service="http://127.0.0.1:$port"
cat >"$work/service/manifest.xml" <<EOF
<root><patches>
  <patch id="7" languages="en" game_version="1.0" patch_size="22" url="$service/7.pak" md5="$md5"/>
</patches></root>
EOF

# The patch that names the service.
mkdir -p "$folder/patches/service/xml"
echo '<root><patch id="service" game_version="1.0"/></root>' >"$folder/patches/service/patch.dat"
echo "<root><common><url_for_patches url=\"$service/manifest.xml\"/></common></root>" \
  >"$folder/patches/service/xml/properties.xml"

cd "$work"
"$folder/quorvanel" >"$work/out.txt" 2>&1 &
pid=$!
installed="$player/patches/7.pak"
deadline=$((SECONDS + 120))
until [ -f "$installed" ] && grep -q '"GET /7.pak HTTP' "$work/service.txt"; do
  kill -0 "$pid" 2>/dev/null || ended_early "before the patch was installed"
  [ "$SECONDS" -lt "$deadline" ] || fail "no patch installed within 120 s"
  sleep 0.2
done
grep -q '"GET /manifest.xml HTTP' "$work/service.txt" || fail "the manifest was not asked for"
# The main thread goes on and shows the message the installer handed it
# (the only dialog of a first start's main menu: its background loads).
until grep -q "Loading on main thread: data/main_menu/dialog_roll" "$folder/quorvanel.log" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || ended_early "after the patch was installed"
  [ "$SECONDS" -lt "$deadline" ] || fail "the main thread showed no message within 120 s"
  sleep 0.2
done
grep -qs '^SDLAudioP' /proc/"$pid"/task/*/comm ||
  fail "no audio thread of SDL runs beside the main menu"
kill -TERM "$pid"
deadline=$((SECONDS + 120))
while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "still running 120 s after SIGTERM"
wait "$pid"
status=$?
pid=""
no_thread_reports "in the run"
[ "$status" = 0 ] || fail "ended with status $status after SIGTERM, not 0"
cmp -s "$work/service/7.pak" "$installed" || fail "the installed patch differs from the one served"
ls "$player/patches" | grep -q '\.tmp$' && fail "a temporary file was left"
[ "$(grep -c '"GET /' "$work/service.txt")" = 2 ] || fail "other requests than the manifest and the patch"
echo "patches beside the program: passed"
