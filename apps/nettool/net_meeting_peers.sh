#!/bin/sh
# Three games and two nettool peers meet over loopback: the first game
# hosts on 127.0.0.1 (a fifth of its datagrams dropped), the second joins
# from 127.0.0.2 in slot 1, the third from 127.0.0.6 in slot 2; two peers
# on 127.0.0.3 and 127.0.0.4 join the host and each sends the other 500
# numbered messages under a fifth of loss: each prints "peer: 500 sent, 500
# received exactly once in order". Then the hosting game is killed
# (SIGKILL): the other two games print "mp: host migrated to slot 1" and
# "mp: event domain host is client C" with one C, the peers a second
# batch of 500 the same way, and a late peer on 127.0.0.5 joining
# 127.0.0.2 is admitted by the new host ("peer: joined as slot S, history
# revision N"). The kill waits until every member says it is linked to
# every other; the session must not break up before it.
#   net_meeting_peers.sh TORVEXION NETTOOL SCRATCH
set -u
game=$1
nettool=$2
scratch=$3
lan_port=$((20000 + $$ % 12000))
. "$(dirname "$0")/net_meeting_lib.sh"
rm -rf "$scratch"
mkdir -p "$scratch"
pids=""
trap kill_all EXIT

synced() { echo "^mp: event domain synced as client $1 at exec id [0-9]*$"; }
# meet PORT: the three games in their slots, each synchronised; 1 when a
# socket did not open (a meeting elsewhere holds the port).
meet() {
    start_game host Server 127.0.0.1 "$1" Multiplayer.LinkLoss=20 Multiplayer.LanPort=$lan_port \
        Multiplayer.LanBroadcast=127.255.255.255
    host=$started
    wait_game host "^mp: hosting 127\.0\.0\.1:$1 slot 0$" || return 1
    start_game client Client 127.0.0.2 "$1" Multiplayer.ServerIP=127.0.0.1
    client=$started
    wait_game client "^mp: joined 127\.0\.0\.1:$1 as slot 1$" || return 1
    wait_for "$scratch/client.out" "$(synced 1)" 300 || fail "the second game's event domain did not sync"
    start_game third Client 127.0.0.6 "$1" Multiplayer.ServerIP=127.0.0.1
    third=$started
    wait_game third "^mp: joined 127\.0\.0\.1:$1 as slot 2$" || return 1
    wait_for "$scratch/third.out" "$(synced 2)" 300 || fail "the third game's event domain did not sync"
}
port=7777
if ! meet "$port"; then
    kill_all
    port=$((7778 + $$ % 2000))
    meet "$port" || fail "no game socket opened on port 7777 nor on $port"
fi
step "three games synchronised"

# broke_up WHEN: fails when a game saw the session break up while the host ran.
broke_up() {
    for side in host client third; do
        if grep -q "^mp: host migrated\|^mp: session ended\|^mp: slot [0-9]* left" "$scratch/$side.out"; then
            fail "the session broke up $1 on the $side game while the host still ran"
        fi
    done
}
# The game packs its datagrams with the demo's packer file: so do the peers.
packers="$(dirname "$0")/../../data/demo/packers.dat"
batch="^peer: 500 sent, 500 received exactly once in order$"
for n in 3 4; do
    "$nettool" peer --bind 127.0.0.$n --join 127.0.0.1:"$port" --packers "$packers" --messages 500 --loss 20 \
        --batches 2 --seed $n --seconds 80 > "$scratch/peer$n.out" 2>&1 &
    eval "peer$n=\$!"
    pids="$pids $!"
done
for n in 3 4; do
    wait_for "$scratch/peer$n.out" "$batch" 400 || fail "peer $n did not get the first batch"
done
broke_up "during the first batch"
step "the first batch"

# The host goes only once every member has a live link to every other:
# the election takes the candidate with the most live links to members it
# knows joined, so a game that has not yet heard of a peer's admission, or
# not yet linked to it, would lose to the next slot.
linked() { echo "^$1: linked to every member: slots $2$"; }
wait_for "$scratch/host.out" "$(linked mp "1 2 3 4")" 400 || fail "the hosting game did not link to every member"
wait_for "$scratch/client.out" "$(linked mp "0 2 3 4")" 400 || fail "the second game did not link to every member"
wait_for "$scratch/third.out" "$(linked mp "0 1 3 4")" 400 || fail "the third game did not link to every member"
for n in 3 4; do
    wait_for "$scratch/peer$n.out" "$(linked peer "0 1 2 [34]")" 400 || fail "peer $n did not link to every member"
done
broke_up "before the host was killed"
step "every member linked to every other"

client_lines=$(wc -l < "$scratch/client.out")
third_lines=$(wc -l < "$scratch/third.out")
kill -KILL "$host"
for side in client third; do
    eval "lines=\$${side}_lines"
    wait_after "$scratch/$side.out" "$lines" "^mp: host migrated to slot 1$" 400 ||
        fail "the $side game did not follow the new host in slot 1"
done
step "the host's migration"
domain_host() { tail -n +"$(($2 + 1))" "$scratch/$1.out" | sed -n 's/^mp: event domain host is client \([0-9]*\)$/\1/p' | head -n 1; }
tries=0
until [ -n "$(domain_host client "$client_lines")" ] && [ -n "$(domain_host third "$third_lines")" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || fail "a surviving game did not name the event domain's new host"
    sleep 0.1
done
[ "$(domain_host client "$client_lines")" = "$(domain_host third "$third_lines")" ] ||
    fail "the surviving games name different event domain hosts"
step "the event domain's new host"
for n in 3 4; do
    tries=0
    until [ "$(grep -c "$batch" "$scratch/peer$n.out")" -ge 2 ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 400 ] || fail "peer $n did not get the second batch"
        sleep 0.1
    done
done
step "the second batch"
"$nettool" peer --bind 127.0.0.5 --join 127.0.0.2:"$port" --packers "$packers" --seconds 20 > "$scratch/late.out" 2>&1 ||
    fail "the late peer was not admitted by the new host"
grep -q "^peer: joined as slot [0-9]*, history revision [0-9]*$" "$scratch/late.out" ||
    fail "the late peer did not say its slot"
for n in 3 4; do
    eval "pid=\$peer$n"
    wait "$pid" || fail "peer $n ended with an error"
done
step "the late peer"
echo "event domain host: client $(domain_host client "$client_lines")"
exit 0
