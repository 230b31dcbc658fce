#!/bin/sh
# Runs "nettool host" on 127.0.0.1 (a free game port) answering LAN browses
# on a high LAN port with broadcast 127.255.255.255, then "nettool lan" from
# 127.0.0.2, which must find that one session with its one player within
# its 4-second browse.
#   lan_case.sh NETTOOL SCRATCH
. "$(dirname "$0")/wait_bound.sh"
tool=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
host_out="$scratch/host.out"
lan_out="$scratch/lan.out"
: > "$host_out"
# A LAN port of this run: another run at the same time would otherwise
# hear this host too. Below the kernel's range of ports handed to sockets
# bound to port 0 (32768-60999), so that no test beside it takes it first.
lan_port=$((20000 + $$ % 12000))
"$tool" host --bind 127.0.0.1 --port 0 --seconds 10 --lan-port "$lan_port" --lan-broadcast 127.255.255.255 \
    > "$host_out" 2>&1 &
host=$!
wait_bound host "$host_out" "$host"
start=$(date +%s)
"$tool" lan --bind 127.0.0.2 --lan-port "$lan_port" --lan-broadcast 127.255.255.255 > "$lan_out" 2>&1
status=$?
took=$(($(date +%s) - start))
kill "$host" 2>/dev/null
wait "$host" 2>/dev/null
cat "$lan_out"
[ "$status" -eq 0 ] || { echo "nettool lan failed ($status)"; cat "$host_out"; exit 1; }
grep -q "^lan: 1 session at 127\.0\.0\.1:$port, 1 player$" "$lan_out" || { echo "wrong answer"; exit 1; }
[ "$took" -le 6 ] || { echo "the browse took ${took} s"; exit 1; }
exit 0
