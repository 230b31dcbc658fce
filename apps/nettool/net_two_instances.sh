#!/bin/sh
# Two games meet over loopback: the first hosts (Multiplayer.Mode=Server on
# 127.0.0.1, a fifth of its datagrams dropped), the second joins it from
# 127.0.0.2 and is admitted in slot 1; the two hold the session for a
# while, then the host is killed (SIGKILL) and the second game takes over
# as the host after the election. The meeting fails when the client
# elects itself while the host still runs (its migration line, or the
# host's line for slot 1 leaving, before the kill) or when a link goes
# quiet while both run (which would time it out and elect the client
# later): only the kill may cause the take-over. With NETTOOL, a LAN
# browse from 127.0.0.3 finds the hosting game first. Once the client is
# admitted both games must say their world ready with two clients and the
# same entity count, and the client its event domain synced as client 1;
# the demo's sync object then runs the client's ticks on both games, and
# both take the client as the demo floater's floating host. Each game
# prints the crate's synchronised ping once. The peers' and the third
# game's steps meet in net_meeting_peers.sh.
#   net_two_instances.sh TORVEXION SCRATCH [NETTOOL] [HOLD_SECONDS]
set -u
game=$1
scratch=$2
nettool=${3:-}
hold=${4:-12}
lan_port=$((20000 + $$ % 12000))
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

# wait_for, fail (with what every game printed) and game_env.
. "$(dirname "$0")/net_meeting_lib.sh"

# start_host PORT: the host on 127.0.0.1:PORT; true once it hosts, false
# when its socket does not open (another meeting on this machine holds the
# port).
start_host() {
    : > "$host_out"
    env -u TVX_RSQRT_ESTIMATE $(game_env "$scratch/host") "$game" -frames 1000000000 -set Multiplayer.Mode=Server \
        -set Multiplayer.BindAddress=127.0.0.1 -set Multiplayer.Port="$1" -set Multiplayer.LinkLoss=20 \
        -set Multiplayer.LanPort=$lan_port -set Multiplayer.LanBroadcast=127.255.255.255 > "$host_out" 2>&1 &
    host=$!
    tries=0
    while [ "$tries" -lt 200 ]; do
        grep -q "^mp: hosting 127\.0\.0\.1:$1 slot 0$" "$host_out" && return 0
        if grep -q "^mp: cannot open the game's socket" "$host_out"; then
            kill -KILL "$host" 2>/dev/null
            wait "$host" 2>/dev/null
            host=""
            return 1
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
    fail "the host did not open its session"
}
# The game's port, or one more when a meeting elsewhere on the machine
# holds it.
port=7777
start_host "$port" || { port=$((7778 + $$ % 2000)); start_host "$port"; } ||
    fail "the host's socket did not open on port 7777 nor on $port"
if [ -n "$nettool" ]; then
    # The game reads the demo's packer file, whose signature its LAN version carries.
    packers="$(dirname "$0")/../../data/demo/packers.dat"
    # A browse lasts 4 s; the host's first frames after its level loads can
    # be slower than that on a loaded machine, so up to three browses.
    browses=0
    while :; do
        lan=$("$nettool" lan --bind 127.0.0.3 --lan-port "$lan_port" --lan-broadcast 127.255.255.255 \
            --packers "$packers" 2>&1)
        echo "$lan" | grep -q "^lan: 1 session at 127\.0\.0\.1:$port, 1 player$" && break
        browses=$((browses + 1))
        [ "$browses" -lt 3 ] || fail "the LAN browse did not find the host: $lan"
    done
fi

# start_client: the client joins from 127.0.0.2 on the host's port; false
# when its socket does not open there.
start_client() {
    : > "$client_out"
    env -u TVX_RSQRT_ESTIMATE $(game_env "$scratch/client") "$game" -frames 1000000000 -set Multiplayer.Mode=Client \
        -set Multiplayer.BindAddress=127.0.0.2 -set Multiplayer.ServerIP=127.0.0.1 -set Multiplayer.Port="$port" \
        > "$client_out" 2>&1 &
    client=$!
    tries=0
    while [ "$tries" -lt 200 ]; do
        grep -q "^mp: joined 127\.0\.0\.1:$port as slot 1$" "$client_out" && return 0
        grep -q "^mp: cannot open the game's socket" "$client_out" && return 1
        sleep 0.1
        tries=$((tries + 1))
    done
    fail "the client was not admitted"
}
# A meeting elsewhere on the machine may hold the client's address on
# that port: both games start again on another one.
if ! start_client; then
    kill -KILL "$client" "$host" 2>/dev/null
    wait 2>/dev/null
    client=""
    host=""
    port=$((9778 + $$ % 2000))
    start_host "$port" || fail "the host's socket did not open on port $port"
    start_client || fail "the client's socket did not open on port $port"
fi
wait_for "$host_out" "^mp: slot 1 joined$" 100 || fail "the host did not see the client join"

# The world: streamed to the client, confirmed back, and served.
ready="^mp: world ready, 2 clients, [0-9]* entities$"
wait_for "$client_out" "$ready" 300 || fail "the client's world did not become ready"
wait_for "$host_out" "$ready" 300 || fail "the host's world did not become ready with the client"
host_count=$(grep "$ready" "$host_out" | head -n 1 | sed 's/.*, \([0-9]*\) entities$/\1/')
client_count=$(grep "$ready" "$client_out" | head -n 1 | sed 's/.*, \([0-9]*\) entities$/\1/')
[ "$host_count" = "$client_count" ] || fail "the worlds differ: $host_count entities on the host, $client_count on the client"
wait_for "$client_out" "^mp: event domain synced as client 1 at exec id [0-9]*$" 300 ||
    fail "the client's event domain did not sync"
# The join sweep keeps every shared entity of the level on the client, and
# the host's update pass serves the network-managed crate to it.
wait_for "$client_out" "^mp: join sweep: [0-9]* shared entities kept, 0 removed$" 300 ||
    fail "the client's join sweep did not keep the level's shared entities"
wait_for "$host_out" "^mp: first update pass for client 1: [0-9]* queued, [1-9][0-9]* sent" 300 ||
    fail "the host's first update pass sent nothing to the client"
# The demo's sync object of the session (data/demo/demo_sync.ssl) hears
# the synchronisation start on the client, whose ticks then run on both
# games: each logs the hash a game alone logs, once more.
wait_for "$client_out" "main: OnStartSync host 0 clients 0x3$" 300 ||
    fail "the client's sync object did not hear the synchronisation start"
tick_line="main: sync_script executed 20 events, hash 0x061800D3$"
ticks_run() { [ "$(grep -c "$tick_line" "$1")" -ge 2 ]; }
tries=0
until ticks_run "$client_out" && ticks_run "$host_out"; do
    [ "$tries" -lt 300 ] || fail "the session's 20 ticks did not run on both games with the same hash"
    sleep 0.1
    tries=$((tries + 1))
done
# The demo's floater: the host makes it, the client receives it and
# declares itself its floating host, which both games take.
wait_for "$client_out" "^mp: created floater (class demo_floater) id 0x00[0-9A-F]\{6\}$" 300 ||
    fail "the client did not receive the floater"
floating="^mp: demo_floater floating host 1 counter 1$"
wait_for "$client_out" "$floating" 300 || fail "the client did not take the floater's floating host"
wait_for "$host_out" "$floating" 300 || fail "the host did not take the client as the floater's floating host"
# The demo's ping to every machine (main.ssl's OnLevelLoaded): each game
# runs its own once, as a received synchronised call, and no other.
ping_line="^main: OnDemoPing 1 on crate, SyncContext sync$"
for side in host client; do
    pings=$(grep -c "$ping_line" "$scratch/$side.out")
    [ "$pings" = 1 ] || fail "the $side printed the crate's ping $pings times, not once"
done

# The demo actor's lamp (main.ssl MakeActor): the host makes the actor and
# its reference manager makes the lamp; the client makes neither, receives
# both with the host's ids (client field 0), and its manager's record takes
# the host's lamp when the host answers its request.
lamp_line="^main: OnEntRefMngCreated lamp_ref demo_lamp$"
held_line="^main: lamp_ref holds demo_lamp made by client 0$"
wait_for "$host_out" "$held_line" 300 || fail "the host's actor did not make its lamp"
wait_for "$client_out" "^mp: created demo_lamp (class demo_ref_lamp) id 0x0000[0-9A-F]\{4\}$" 300 ||
    fail "the client did not receive the host's lamp"
wait_for "$client_out" "$held_line" 300 || fail "the client's lamp record did not take the host's lamp"
grep -q "^main: OnEntRefMngStarted false$" "$client_out" || fail "the client's reference manager started as a host"
grep -q "^main: created actor" "$client_out" && fail "the client made an actor of its own"
lamps=$(grep -c "$lamp_line" "$client_out")
[ "$lamps" = 1 ] || fail "the client printed its lamp's creation $lamps times, not once"
# The bench's seat (data/demo/demo_bench.cls): each game took it alone at
# its start; in the meeting the host keeps it and tells the joining client,
# whose own grant, asked of the session, is denied.
wait_for "$client_out" "^main: OnOwnershipDenied seat$" 300 ||
    fail "the client's request of the host's seat was not denied"
grep -q "^main: OnOwnershipDenied seat$" "$host_out" && fail "the host's own seat was denied to it"
# The client asks, on the floater's behalf, for a second floater: both
# games make it in the session's order, and only the client hears that
# its request arrived.
wait_for "$client_out" "^main: OnNetEntityCreated 0 demo_floater$" 300 ||
    fail "the client did not hear its second floater arrive"
for side in host client; do
    wait_for "$scratch/$side.out" "^main: onManagedCreate demo_floater$" 300 ||
        fail "the $side did not make the second floater"
done
grep -q "OnNetEntityCreated" "$host_out" && fail "the host heard the client's creation request arrive"

# before_kill: fails when the session already broke up while both ran.
before_kill() {
    if grep -q "^mp: host migrated" "$client_out" || grep -q "^mp: session ended" "$client_out" ||
        grep -q "^mp: slot 1 left" "$host_out" || grep -q "^mp: session ended" "$host_out"; then
        fail "the session broke up $1 while the host still ran"
    fi
    # A link that hears nothing would time out and elect the client later.
    if grep -q "^mp: slot [0-9]* quiet" "$client_out" "$host_out"; then
        fail "a link went quiet $1 while both games ran"
    fi
}
held=0
while [ "$held" -lt "$hold" ]; do
    sleep 1
    held=$((held + 1))
    kill -0 "$host" 2>/dev/null || fail "the host ended before it was killed"
    before_kill "after ${held} s"
done
before_kill "before the kill"
# Only lines written after the kill count for the take-over.
lines=$(wc -l < "$client_out")
kill -KILL "$host"
wait "$host" 2>/dev/null
host=""
tries=0
until tail -n +"$((lines + 1))" "$client_out" | grep -q "^mp: host migrated to slot 1$"; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "the client did not take over as the host"
    sleep 0.1
done
exit 0
