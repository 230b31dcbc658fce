#!/bin/sh
# One event domain over real processes on loopback: "nettool peer --events"
# on 127.0.0.1 hosts the relay session, peers on 127.0.0.2 and 127.0.0.3
# join it, each of the three issues 100 events, and a fourth on 127.0.0.4
# joins late (after the host has executed 100); each prints "domain:
# executed 300 events, hash 0x..." with one hash. Then a second session of
# three, where the host peer is killed (SIGKILL) once it has executed 150
# events: the two survivors elect a new host and each prints "domain:
# host migrated to client C, executed 300 events, hash 0x..." with one C
# and one hash. A fifth of each peer's datagrams is dropped. The two
# sessions run side by side (each peer takes a free port): most of the
# second is the wait for the dead host's link to go quiet.
#   mp_domain_instances.sh NETTOOL SCRATCH [PORT]
# PORT 0 (the default) lets the host take a free port; another port is
# tried again one higher while it is taken.
set -u
tool=$1
scratch=$2
base_port=${3:-0}
rm -rf "$scratch"
mkdir -p "$scratch"
pids=""
finish() {
    for pid in $pids; do
        kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
}
trap finish EXIT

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
fail() {
    echo "$1"
    for out in "$scratch"/*.out; do
        echo "--- $out"
        cat "$out"
    done
    exit 1
}

# start_host RUN EVENTS REPORT MEMBERS: the host peer of run RUN on
# 127.0.0.1, issuing once MEMBERS are in the domain; sets $host and $port
# once it has bound.
start_host() {
    try=0
    port_try=$base_port
    while [ "$try" -lt 10 ]; do
        out="$scratch/$1-host.out"
        "$tool" peer --bind 127.0.0.1 --port "$port_try" --events "$2" --total 300 --report "$3" --loss 20 \
            --start-with "$4" --seed 11 --seconds 50 > "$out" 2>&1 &
        host=$!
        pids="$pids $host"
        if wait_for "$out" "^peer: bound 127\.0\.0\.1:" 40; then
            port=$(sed -n 's/^peer: bound 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$out")
            return 0
        fi
        wait "$host" 2>/dev/null
        [ "$port_try" -eq 0 ] && fail "the host peer did not bind"
        port_try=$((port_try + 1))
        try=$((try + 1))
    done
    fail "no free port from $base_port"
}

# start_peer RUN N EVENTS MEMBERS: peer N of run RUN joins from 127.0.0.N;
# true once it is synchronised with the domain (one joins at a time).
start_peer() {
    "$tool" peer --bind "127.0.0.$2" --join "127.0.0.1:$port" --events "$3" --total 300 --loss 20 --seed "$2" \
        --start-with "$4" --seconds 50 > "$scratch/$1-peer$2.out" 2>&1 &
    pids="$pids $!"
    wait_for "$scratch/$1-peer$2.out" "^domain: synced as client [0-9]*$" 150 || fail "$1 peer $2 did not synchronise"
}

# one_hash FILES...: every file holds the same final line; prints it.
one_hash() {
    lines=$(for f in "$@"; do grep "^domain: .*executed 300 events, hash" "$f"; done | sort -u)
    [ "$(printf '%s\n' "$lines" | grep -c .)" -eq 1 ] || fail "more than one outcome: $lines"
    printf '%s\n' "$lines"
}

# Run 1: three issuing peers, a fourth joining late.
run_plain() {
    trap finish EXIT
    start_host plain 100 100 3
    start_peer plain 2 100 3
    start_peer plain 3 100 3
    wait_for "$scratch/plain-host.out" "^domain: executed 100 events$" 300 || fail "the host executed no 100 events"
    start_peer plain 4 0 1
    for f in host peer2 peer3 peer4; do
        wait_for "$scratch/plain-$f.out" "^domain: executed 300 events, hash 0x[0-9a-f]*$" 300 ||
            fail "plain $f did not execute 300 events"
    done
    one_hash "$scratch"/plain-*.out
}

# Run 2: three peers, the host killed after 150 events. The links notice
# the loss after the lost-link limit of silence (TVX_LINK_LOST_MS, 15 s
# unless set); the relay's election follows at once.
run_migrate() {
    trap finish EXIT
    start_host migrate 150 150 3
    start_peer migrate 2 150 3
    start_peer migrate 3 150 3
    wait_for "$scratch/migrate-host.out" "^domain: executed 150 events$" 300 || fail "the host executed no 150 events"
    kill -KILL "$host"
    for f in peer2 peer3; do
        wait_for "$scratch/migrate-$f.out" "^domain: host migrated to client [0-9]*, executed 300 events, hash 0x[0-9a-f]*$" \
            400 || fail "migrate $f did not execute 300 events after the host's loss"
    done
    one_hash "$scratch"/migrate-peer*.out
}

# Each run in a subshell of its own (its own $host, $port and $pids, its
# peers killed when it ends); the script fails when either does.
run_plain > "$scratch/plain.log" 2>&1 &
plain=$!
run_migrate > "$scratch/migrate.log" 2>&1 &
migrate=$!
pids="$plain $migrate"
status=0
wait "$plain" || status=1
wait "$migrate" || status=1
cat "$scratch/plain.log" "$scratch/migrate.log"
exit $status
