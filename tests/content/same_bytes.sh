#!/usr/bin/env bash
# Rebuilds the content with the built tools into a fresh folder from a copy
# of content/ and finds the paks and the loose files byte-identical to the
# program folder's (SHA-256). Then deletes one source from the copy, rebuilds,
# and finds no entry for it in the pak.
#   same_bytes.sh SOURCE_CONTENT_DIR TOOLS_DIR PROGRAM_DIR [CONTENT_CACHE]
# With the content cache, each step the cache holds is made afresh and must
# give the bytes the cache holds (QV_CONTENT_CACHE_VERIFY); a step proven so
# before, by this test in any clone, is taken from the cache, since the same
# inputs and tools gave the same bytes twice. Without it every step is made.
set -euo pipefail
src="$1" tools="$2" program="$3" cache="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/content"
# Every file not proven yet is made afresh by the tools, and must come out as
# the program folder's did (made now or by an earlier build and kept in the
# cache).
export QV_CONTENT_CACHE_VERIFY=1
cmake -S "$work/content" -B "$work/build" -G Ninja -DQV_TOOLS_DIR="$tools" -DQV_CONTENT_CACHE="$cache" \
  > "$work/configure.log"
# It runs alone (RUN_SERIAL): every processor is its own.
jobs="$(nproc)"
cmake --build "$work/build" -j "$jobs" > "$work/build.log" || { cat "$work/build.log"; exit 1; }

status=0
(cd "$program" && sha256sum xml.pak main.pak $(cd "$work/build/program" && find config publisher -type f | sort)) \
  > "$work/expected.sha"
(cd "$work/build/program" && sha256sum -c --quiet "$work/expected.sha") || status=1
[ "$status" -eq 0 ] && echo "same bytes: both paks and the loose files"

# A deleted source leaves no stale entry.
# (The listing is read whole first: grep -q stopping early would end the
# lister with SIGPIPE, which pipefail reports as a failure.)
listing="$("$tools/pakpack" --list "$work/build/program/main.pak")"
grep -q '^data\\sounds\\coins.wav' <<<"$listing" \
  || { echo "the pak lacks data\\sounds\\coins.wav before the deletion"; exit 1; }
rm "$work/content/sounds/coins.sfx"
cmake --build "$work/build" -j "$jobs" > "$work/rebuild.log" || { cat "$work/rebuild.log"; exit 1; }
listing="$("$tools/pakpack" --list "$work/build/program/main.pak")"
if grep -q 'coins' <<<"$listing"; then
  echo "the rebuilt pak still holds data\\sounds\\coins.wav"
  status=1
else
  echo "after the deletion the pak holds no entry for it"
fi
exit "$status"
