# Sourced by the nettool case scripts: waits up to four seconds for a
# background nettool to print "VERB: bound 127.0.0.1:PORT" and sets $port.
# On time-out it prints what the tool said, kills it and exits 1.
#   wait_bound VERB OUTPUT_FILE PID
wait_bound() {
    port=""
    tries=0
    while [ "$tries" -lt 400 ]; do
        port=$(sed -n "s/^$1: bound 127\\.0\\.0\\.1:\\([0-9][0-9]*\\)\$/\\1/p" "$2")
        [ -n "$port" ] && return 0
        sleep 0.01
        tries=$((tries + 1))
    done
    echo "nettool $1 named no port:"
    cat "$2"
    kill "$3" 2>/dev/null
    exit 1
}
