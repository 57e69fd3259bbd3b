#!/usr/bin/env bash
# Starts the program headless on the files the session chapter_2 leaves, with
# one of the player's stored files damaged in turn: it must reach the main
# menu (where the player is told), keep the damaged copy byte for byte, tell
# the player where, and end with status 0 when asked to quit. The rows that
# need a file the program cannot open (no permission) live in the unit tests:
# as root every file opens.
# Usage: damaged_player_files.sh PROGRAM SESSION_END WORK
set -uo pipefail
program="$1" start="$(realpath "$2")" work="$3"
mkdir -p "$work"
failures="$work/failures.txt"
: >"$failures"

# The starts run side by side: each waits mostly on the program's own clock
# (its logos, its menu), so together they take about as long as one.
fail() {
    echo "damaged_player_files: $*" >&2
    echo "$*" >>"$failures"
}

# run NAME FILE HOW WHAT: FILE relative to the user data folder; HOW is cut,
# empty, header (its first two bytes changed), digit (its last byte made "1"),
# huge (zeros after its bytes up to 3 GB, sparse) or folder (one in its place);
# WHAT is what the message calls the file ("Your WHAT could not ...").
# The kept copy is FILE.bad; a folder is left where it is and the message
# names FILE.
run() {
    local name="$1" file="$2" how="$3" what="$4"
    local w="$work/$name"
    rm -rf "$w"
    mkdir -p "$w/data/Tavishkorn/Quorvanel" "$w/config/Tavishkorn/Quorvanel" "$w/runtime"
    chmod 700 "$w/runtime"
    cp -r "$start/." "$w/data/Tavishkorn/Quorvanel/"
    printf '<?xml version="1.0"?>\n<registry>\n  <key path="">\n    <value name="Volume" type="4" bytes="50000000"/>\n  </key>\n</registry>\n' \
        >"$w/config/Tavishkorn/Quorvanel/registry.xml"
    local target
    case "$file" in
    registry.xml) target="$w/config/Tavishkorn/Quorvanel/registry.xml" ;;
    *) target="$w/data/Tavishkorn/Quorvanel/Meadowlark Games/$file" ;;
    esac
    [ -f "$target" ] || { fail "$name: no $target to damage"; return; }
    case "$how" in
    cut) head -c "$(($(stat -c %s "$target") / 2))" "$target" >"$w/damaged" ;;
    empty) : >"$w/damaged" ;;
    header) { printf 'XX'; tail -c +3 "$target"; } >"$w/damaged" ;;
    digit) { head -c -1 "$target"; printf 1; } >"$w/damaged" ;;
    huge) cp "$target" "$w/damaged" && truncate -s 3G "$w/damaged" ;;
    folder) rm -f "$target" && mkdir -p "$target/inside" ;;
    esac
    [ "$how" = folder ] || cp "$w/damaged" "$target"

    : >"$w/out.txt"
    XDG_DATA_HOME="$w/data" XDG_CONFIG_HOME="$w/config" XDG_RUNTIME_DIR="$w/runtime" \
        "$program" >"$w/out.txt" 2>&1 &
    local pid=$!
    local told=""
    # Until the player is told or the program ends: a loaded machine may
    # take minutes to start a sanitizer build; only a hang reaches the limit.
    local give_up=$(($(date +%s) + 1500))
    while [ "$(date +%s)" -lt "$give_up" ]; do
        told="$(grep -m1 '^message box' "$w/out.txt")" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    [ -n "$told" ] || fail "$name: the program was never seen telling the player"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "$name: status $status"
    grep -q "Fatal Error" "$w/out.txt" && fail "$name: a crash window"
    case "$told" in
    *"Your $what could not "*) ;;
    *) fail "$name: the message does not call it \"$what\": $told" ;;
    esac
    if [ "$how" = folder ]; then
        [ -d "$target/inside" ] || fail "$name: the folder in the file's place was not left alone"
        # Read, it could not be opened; written first, it could not be saved,
        # and the message names the folder in its place as the cause.
        case "$told" in
        *"$target."* | *"$target: a folder, or something else that is not a file, stands in its place."*) ;;
        *) fail "$name: not told of $target: $told" ;;
        esac
    elif [ "$how" = huge ]; then
        # Its start and its size: reading it all back would take a while.
        [ "$(stat -c %s "$target.bad" 2>/dev/null)" = "$(stat -c %s "$w/damaged")" ] &&
            cmp -s -n 65536 "$w/damaged" "$target.bad" ||
            fail "$name: $target.bad is not the damaged file"
    else
        cmp -s "$w/damaged" "$target.bad" || fail "$name: $target.bad does not hold the damaged bytes"
    fi
    if [ "$how" != folder ]; then
        case "$told" in
        *"kept as $target.bad."*) ;;
        *) fail "$name: not told where the copy is kept: $told" ;;
        esac
    fi
    # Sparse, but a copy made by a tool that does not know it would be whole.
    [ "$how" != huge ] || rm -f "$w/damaged" "$target.bad"
}

run users_id_cut profiles/users.id cut "list of players" &
run users_id_digit profiles/users.id digit "list of players" &
run game_huge profiles/0/adventure.game huge "saved farm" &
run registry_huge registry.xml huge "sound and window settings file" &
run user_dat_header profiles/0/user.dat header "player's record of hints" &
run game_cut profiles/0/adventure.game cut "saved farm" &
run scores_empty profiles/adventure.hs empty "high-score table" &
run last_user_folder profiles/last_logged_user.dat folder "last player's name" &
run options_cut config/config_user.cfg.xml cut "options file" &
run registry_cut registry.xml cut "sound and window settings file" &
wait
[ ! -s "$failures" ]
