#!/usr/bin/env bash
# One step of the content build, kept in a cache keyed by everything it
# reads, so that a fresh build folder or a clean clone makes nothing it made
# before: a rendered drawing, a synthesised sound, a packed strip.
#
#   cache_step.sh [--cache DIR] [--key TEXT] [--in FILE]... [--out FILE]...
#                 [--map FOLDER=NAME]... -- COMMAND [ARG]... [--- COMMAND [ARG]...]...
#
# The key is the SHA-256 of the step's commands, the --key texts, and the
# names and contents of the --in files (the sources and the tools' digests),
# with each --map folder written as its NAME, so that the same step in
# another clone or build folder has the same key. A step found in the cache
# copies its --out files into place; any other runs its commands in turn and,
# when every one succeeds, stores its --out files. Without --cache (or with an
# empty one) the step only runs. A cache that cannot be written is passed
# over: the step's own result stands.
#
# With QV_CONTENT_CACHE_VERIFY=1 in the environment (the same-bytes test), a
# found step is made again and must give the stored bytes, which then count
# as proven: a proven step is not made a third time, since the same inputs
# and tools gave the same bytes twice. A step that gives other bytes fails.
set -euo pipefail

cache="" keys=() ins=() outs=() maps=()
while [ $# -gt 0 ]; do
    case "$1" in
    --cache) cache="$2"; shift 2 ;;
    --key) keys+=("$2"); shift 2 ;;
    --in) ins+=("$2"); shift 2 ;;
    --out) outs+=("$2"); shift 2 ;;
    --map) maps+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "cache_step: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "cache_step: no command" >&2; exit 2; }
[ ${#outs[@]} -gt 0 ] || { echo "cache_step: no --out file" >&2; exit 2; }

run_commands() {
    local cmd=()
    for word in "$@" ---; do
        if [ "$word" = --- ]; then
            [ ${#cmd[@]} -eq 0 ] || "${cmd[@]}"
            cmd=()
        else
            cmd+=("$word")
        fi
    done
}

for out in "${outs[@]}"; do
    [ "${out%/*}" = "$out" ] || mkdir -p "${out%/*}"
done

if [ -z "$cache" ]; then
    run_commands "$@"
    exit 0
fi

# Folders named as in every clone: longest first, so that a folder inside
# another is named by its own name. (No subshells: a step found in the cache
# costs a few processes.)
sorted_maps=()
for map in ${maps[@]+"${maps[@]}"}; do
    i=${#sorted_maps[@]}
    from="${map%%=*}"
    while [ "$i" -gt 0 ]; do
        prev="${sorted_maps[$((i - 1))]}"
        prev="${prev%%=*}"
        [ "${#prev}" -lt "${#from}" ] || break
        sorted_maps[$i]="${sorted_maps[$((i - 1))]}"
        i=$((i - 1))
    done
    sorted_maps[$i]="$map"
done
normalised=""
normalise() {
    local text="$1" map
    for map in ${sorted_maps[@]+"${sorted_maps[@]}"}; do
        text="${text//"${map%%=*}"/"${map#*=}"}"
    done
    normalised="$text"
}

lines=("step 1")
for k in ${keys[@]+"${keys[@]}"}; do normalise "$k"; lines+=("key $normalised"); done
for word in "$@"; do normalise "$word"; lines+=("arg $normalised"); done
for out in "${outs[@]}"; do normalise "$out"; lines+=("out $normalised"); done
if [ ${#ins[@]} -gt 0 ]; then
    mapfile -t sums < <(sha256sum -- "${ins[@]}")
    [ ${#sums[@]} -eq ${#ins[@]} ] || { echo "cache_step: cannot read an input" >&2; exit 1; }
    for i in "${!ins[@]}"; do
        normalise "${ins[$i]}"
        lines+=("in $normalised ${sums[$i]:0:64}")
    done
fi
key="$(printf '%s\n' "${lines[@]}" | sha256sum)"
key="${key:0:64}"
entry="$cache/${key:0:2}/$key"

# A found step copies its files into place; one the cache lost a file of is
# made again.
copy_out() {
    local i=0 out
    for out in "${outs[@]}"; do
        cp -f "$entry/$i" "$out.cached" 2>/dev/null && mv -f "$out.cached" "$out" || return 1
        i=$((i + 1))
    done
}
verify="${QV_CONTENT_CACHE_VERIFY:-0}"
if [ -f "$entry/done" ] && { [ "$verify" != 1 ] || [ -f "$entry/proven" ]; } && copy_out; then
    # Entries in use stay young: a clean-up removes the ones long unused.
    touch "$entry/done" 2>/dev/null || true
    exit 0
fi
if [ "$verify" = 1 ] && [ -f "$entry/done" ]; then
    run_commands "$@"
    i=0
    for out in "${outs[@]}"; do
        if ! cmp -s "$out" "$entry/$i"; then
            echo "cache_step: made again, $out differs from the bytes the cache holds for it" \
                 "(entry $entry): the step is not deterministic" >&2
            exit 1
        fi
        i=$((i + 1))
    done
    : >"$entry/proven" 2>/dev/null || true
    touch "$entry/done" 2>/dev/null || true
    exit 0
fi
rm -rf "$entry" 2>/dev/null || true

run_commands "$@"

# Stored under a name of its own first, then renamed whole: a step that
# stops half-way, or another build storing the same step, leaves no half
# entry behind.
tmp="$cache/${key:0:2}/.$key.$$"
if mkdir -p "$tmp" 2>/dev/null; then
    i=0 stored=1
    for out in "${outs[@]}"; do
        cp -f "$out" "$tmp/$i" 2>/dev/null || { stored=0; break; }
        i=$((i + 1))
    done
    if [ "$stored" = 1 ] && : >"$tmp/done" 2>/dev/null && mv -T "$tmp" "$entry" 2>/dev/null; then
        :
    else
        rm -rf "$tmp"
    fi
fi
exit 0
