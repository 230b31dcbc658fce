# Sourced by the game meetings over loopback (net_two_instances.sh,
# net_meeting_peers.sh): starting games that host or join, waiting for
# their lines, and failing with everything they printed. The caller sets
# $game (the game's program), $scratch (a folder of its own, emptied) and
# $lan_port, and keeps the processes to kill in $pids.

# wait_for FILE PATTERN TENTHS: true once a line of FILE matches.
wait_for() {
    tries=0
    while [ "$tries" -lt "$3" ]; do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}
# wait_after FILE LINES PATTERN TENTHS: the same for the lines after the
# first LINES of FILE.
wait_after() {
    tries=0
    while [ "$tries" -lt "$4" ]; do
        tail -n +"$(($2 + 1))" "$1" | grep -q "$3" && return 0
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}
fail() {
    echo "$1"
    for out in "$scratch"/*.out; do
        echo "--- $(basename "$out" .out)"
        cat "$out"
    done
    exit 1
}

# Each game keeps its settings and caches in a folder of its own; env
# executes the game in its place, so $! is the game's process; the
# processor's own square-root estimate (the meeting compares no bits).
game_env() {
    echo "HOME=$1 XDG_CONFIG_HOME=$1/config XDG_CACHE_HOME=$1/cache XDG_DOCUMENTS_DIR=$1/docs TVX_DEBUG_OUTPUT=1"
}

# start_game NAME MODE ADDRESS PORT [SETTING...]: the game NAME (its folder
# and NAME.out in $scratch) in Multiplayer.Mode MODE bound to ADDRESS on
# PORT, in the background; sets $started to its process.
start_game() {
    name=$1
    mode=$2
    address=$3
    game_port=$4
    shift 4
    mkdir -p "$scratch/$name"
    : > "$scratch/$name.out"
    settings=""
    for setting in "$@"; do
        settings="$settings -set $setting"
    done
    # shellcheck disable=SC2086 # the settings are words
    env -u TVX_RSQRT_ESTIMATE $(game_env "$scratch/$name") "$game" -frames 1000000000 -set Multiplayer.Mode="$mode" \
        -set Multiplayer.BindAddress="$address" -set Multiplayer.Port="$game_port" $settings \
        > "$scratch/$name.out" 2>&1 &
    started=$!
    pids="$pids $started"
}

# wait_game NAME PATTERN: 0 once NAME.out matches PATTERN, 1 when the game
# says its socket did not open (a meeting elsewhere holds the port); fails
# after 40 s (a loaded machine loads the level slowly).
wait_game() {
    tries=0
    while [ "$tries" -lt 400 ]; do
        grep -q "$2" "$scratch/$1.out" && return 0
        grep -q "^mp: cannot open the game's socket" "$scratch/$1.out" && return 1
        sleep 0.1
        tries=$((tries + 1))
    done
    fail "$1 did not print: $2"
}

# kill_all: every process of $pids, at once.
kill_all() {
    for pid in $pids; do
        kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    pids=""
}

# step TEXT: says how long the meeting has run when it got to TEXT.
meeting_start=$(date +%s)
step() {
    echo "meeting: $1 after $(($(date +%s) - meeting_start)) s"
}
