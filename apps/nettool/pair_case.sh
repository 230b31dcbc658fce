#!/bin/sh
# Runs "nettool listen" on 127.0.0.1 (a free port) and "nettool hello" from
# 127.0.0.2 against it, then checks both outputs.
#   pair_case.sh NETTOOL SCRATCH EXPECT [HELLO OPTION...]
# EXPECT "connect": hello connects and exits 0, listen counts 1 connected
# and 0 dropped. EXPECT "refuse": hello exits 1, listen counts 0 connected
# and some dropped. EXPECT "join": the listener opens session 77 and hello
# joins it as member 3. EXPECT "join-refuse": hello asks for another
# session, the listener refuses it.
. "$(dirname "$0")/wait_bound.sh"
tool=$1
scratch=$2
expect=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch"
listen_out="$scratch/listen.out"
hello_out="$scratch/hello.out"
: > "$listen_out"
case "$expect" in
join*) session="--session 77" ;;
*) session="" ;;
esac
# shellcheck disable=SC2086
"$tool" listen --bind 127.0.0.1 --port 0 --seconds 4 $session > "$listen_out" 2>&1 &
listener=$!
wait_bound listen "$listen_out" "$listener"
"$tool" hello --bind 127.0.0.2 --port 0 "$@" "127.0.0.1:$port" > "$hello_out" 2>&1
hello_rc=$?
wait "$listener"
listen_rc=$?
echo "--- hello (exit $hello_rc)"
cat "$hello_out"
echo "--- listen (exit $listen_rc)"
cat "$listen_out"
[ "$listen_rc" -eq 0 ] || exit 1
case "$expect" in
connect)
    [ "$hello_rc" -eq 0 ] || exit 1
    grep -Eq "^hello: connected to 127\.0\.0\.1:$port protocol [0-9]+$" "$hello_out" || exit 1
    grep -q "^listen: 1 connected, 0 dropped$" "$listen_out" || exit 1
    ;;
refuse)
    [ "$hello_rc" -eq 1 ] || exit 1
    grep -Eq "^listen: 0 connected, [1-9][0-9]* dropped$" "$listen_out" || exit 1
    ;;
join)
    [ "$hello_rc" -eq 0 ] || exit 1
    grep -q "^hello: joined session 77 as member 3$" "$hello_out" || exit 1
    grep -q "^listen: member 3 joined session 77$" "$listen_out" || exit 1
    grep -q "^listen: session 77: 1 joined, 0 refused$" "$listen_out" || exit 1
    ;;
join-refuse)
    [ "$hello_rc" -eq 1 ] || exit 1
    grep -q "^listen: session 77: 0 joined, 1 refused$" "$listen_out" || exit 1
    ;;
*)
    echo "unknown expectation $expect"
    exit 1
    ;;
esac
exit 0
