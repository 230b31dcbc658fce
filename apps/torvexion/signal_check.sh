#!/bin/sh
# Starts the game (argument 1) headless with a frame limit it will not
# reach, waits for its video line and the line saying that script "main"
# started (blocking reads on a FIFO, bounded by the test's timeout), sends
# SIGTERM and checks that the game ends with exit code 0.
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/out"
"$program" -frames 1000000000 >"$dir/out" 2>"$dir/err" &
pid=$!
exec 3<"$dir/out"
# The video line, then the script's.
for expected in 'video: *' 'script "main" started, id 0'; do
  if ! IFS= read -r line <&3; then
    echo "the game wrote nothing more before it ended" >&2
    cat "$dir/err" >&2
    exit 1
  fi
  case "$line" in
    $expected) ;;
    *) echo "unexpected line: $line" >&2; kill -KILL "$pid" 2>/dev/null; exit 1 ;;
  esac
done
kill -TERM "$pid"
# Drain whatever else the game writes so that it never blocks on the FIFO.
cat <&3 >"$dir/rest"
wait "$pid"
code=$?
if [ "$code" -ne 0 ]; then
  echo "exit code $code after SIGTERM, expected 0" >&2
  cat "$dir/rest" "$dir/err" >&2
  exit 1
fi
if [ -s "$dir/rest" ]; then
  echo "unexpected output after SIGTERM:" >&2
  cat "$dir/rest" >&2
  exit 1
fi
exit 0
