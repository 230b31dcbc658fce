#!/bin/sh
# Two games meet over loopback: the first hosts (Multiplayer.Mode=Server on
# 127.0.0.1, a fifth of its datagrams dropped), the second joins it from
# 127.0.0.2 and is admitted in slot 1; then the host is killed (SIGKILL)
# and the second game takes over as the host after the election.
# With NETTOOL, a LAN browse from 127.0.0.3 finds the hosting game first.
#   net_two_instances.sh TORVEXION SCRATCH [NETTOOL]
set -u
game=$1
scratch=$2
nettool=${3:-}
lan_port=$((40000 + $$ % 20000))
rm -rf "$scratch"
mkdir -p "$scratch/host" "$scratch/client"
host_out="$scratch/host.out"
client_out="$scratch/client.out"
: > "$host_out"
: > "$client_out"
host=""
client=""
finish() {
    [ -n "$host" ] && kill -KILL "$host" 2>/dev/null
    [ -n "$client" ] && kill -KILL "$client" 2>/dev/null
    wait 2>/dev/null
}
trap finish EXIT

# wait_for FILE PATTERN TENTHS: true once a line of FILE matches.
wait_for() {
    tries=0
    while [ "$tries" -lt "$3" ]; do
        grep -q "$2" "$1" && return 0
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}
fail() {
    echo "$1"
    echo "--- host"
    cat "$host_out"
    echo "--- client"
    cat "$client_out"
    exit 1
}

# Each game keeps its settings and caches in a folder of its own; env
# executes the game in its place, so $! is the game's process; the
# processor's own square-root estimate (the meeting compares no bits).
game_env() {
    echo "HOME=$1 XDG_CONFIG_HOME=$1/config XDG_CACHE_HOME=$1/cache XDG_DOCUMENTS_DIR=$1/docs TVX_DEBUG_OUTPUT=1"
}

env -u TVX_RSQRT_ESTIMATE $(game_env "$scratch/host") "$game" -frames 1000000000 -set Multiplayer.Mode=Server -set Multiplayer.BindAddress=127.0.0.1 \
    -set Multiplayer.LinkLoss=20 -set Multiplayer.LanPort=$lan_port -set Multiplayer.LanBroadcast=127.255.255.255 \
    > "$host_out" 2>&1 &
host=$!
wait_for "$host_out" "^mp: hosting 127\.0\.0\.1:7777 slot 0$" 200 || fail "the host did not open its session"
if [ -n "$nettool" ]; then
    # The game reads the demo's packer file, whose signature its LAN version carries.
    packers="$(dirname "$0")/../../data/demo/packers.dat"
    lan=$("$nettool" lan --bind 127.0.0.3 --lan-port "$lan_port" --lan-broadcast 127.255.255.255 \
        --packers "$packers" 2>&1)
    echo "$lan" | grep -q "^lan: 1 session at 127\.0\.0\.1:7777, 1 player$" || fail "the LAN browse did not find the host: $lan"
fi

env -u TVX_RSQRT_ESTIMATE $(game_env "$scratch/client") "$game" -frames 1000000000 -set Multiplayer.Mode=Client -set Multiplayer.BindAddress=127.0.0.2 \
    -set Multiplayer.ServerIP=127.0.0.1 > "$client_out" 2>&1 &
client=$!
wait_for "$client_out" "^mp: joined 127\.0\.0\.1:7777 as slot 1$" 200 || fail "the client was not admitted"
wait_for "$host_out" "^mp: slot 1 joined$" 100 || fail "the host did not see the client join"

kill -KILL "$host"
wait "$host" 2>/dev/null
host=""
wait_for "$client_out" "^mp: host migrated to slot 1$" 450 || fail "the client did not take over as the host"
exit 0
