#!/bin/sh
# Runs "nettool host" on 127.0.0.1 (a free port) and "nettool peer" from
# 127.0.0.2 joining it with 20 % of its datagrams dropped; both must deliver
# every message of both exactly once and in order; then the peer leaves and
# the host logs its leave as the session's third revision (closed, or lost
# when the loss took the peer's close).
#   relay_pair_case.sh NETTOOL SCRATCH
. "$(dirname "$0")/wait_bound.sh"
tool=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
host_out="$scratch/host.out"
peer_out="$scratch/peer.out"
: > "$host_out"
"$tool" host --bind 127.0.0.1 --port 0 --messages 1000 --seconds 30 > "$host_out" 2>&1 &
host=$!
wait_bound host "$host_out" "$host"
"$tool" peer --pair --bind 127.0.0.2 --join "127.0.0.1:$port" --messages 1000 --loss 20 --seconds 30 > "$peer_out" 2>&1
peer_rc=$?
wait "$host"
host_rc=$?
echo "--- peer (exit $peer_rc)"
cat "$peer_out"
echo "--- host (exit $host_rc)"
cat "$host_out"
[ "$peer_rc" -eq 0 ] && [ "$host_rc" -eq 0 ] || exit 1
line="^relay: 2 members, 2000 delivered exactly once in order, 0 duplicates, 0 gaps$"
grep -q "$line" "$peer_out" || exit 1
grep -q "$line" "$host_out" || exit 1
grep -Eq "^host: slot 1 left \((DEACTIVATED|LOST)\), history revision 3$" "$host_out" || exit 1
exit 0
