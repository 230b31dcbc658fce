#!/bin/sh
# Starts the game (argument 1) headless with a frame limit it will not
# reach, waits for its video line and the line saying that script "main"
# started (blocking reads on a FIFO, bounded by the test's timeout), sends
# a signal and checks that the game ends with exit code 0: SIGTERM, SIGHUP
# and SIGQUIT each end it as closing its window does. With a second
# argument "rsqrt" the SIGTERM run is made three times, with the square-root
# estimate as the processor gives it and at the low and the high end of its
# error (tools/rsqrt_modes.cmake).
set -u
program=$1
modes=inherited
[ "${2:-}" = rsqrt ] && modes="processor low high"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/out"

# check_once MODE SIGNAL: one run; exits 1 on a failure.
check_once() {
  # env executes the game in its own place, so $! is the game's process.
  mode=$1
  signal=$2
  case "$mode" in
    processor) set -- -u TVX_RSQRT_ESTIMATE ;;
    low) set -- TVX_RSQRT_ESTIMATE=low GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA ;;
    high) set -- TVX_RSQRT_ESTIMATE=high ;;
    *) set -- ;;
  esac
  note="(estimate: $mode, SIG$signal) "
  # A shell starts a background command with SIGQUIT ignored: env gives the
  # game every signal's default, as a terminal would.
  env --default-signal "$@" "$program" -frames 1000000000 >"$dir/out" 2>"$dir/err" &
  pid=$!
  exec 3<"$dir/out"
  # The video line, then the script's.
  for expected in 'video: *' 'script "main" started, id 0'; do
    if ! IFS= read -r line <&3; then
      echo "${note}the game wrote nothing more before it ended" >&2
      cat "$dir/err" >&2
      exit 1
    fi
    case "$line" in
      $expected) ;;
      *) echo "${note}unexpected line: $line" >&2; kill -KILL "$pid" 2>/dev/null; exit 1 ;;
    esac
  done
  kill -"$signal" "$pid"
  # Drain whatever else the game writes so that it never blocks on the FIFO.
  cat <&3 >"$dir/rest"
  exec 3<&-
  wait "$pid"
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "${note}exit code $code after SIG$signal, expected 0" >&2
    cat "$dir/rest" "$dir/err" >&2
    exit 1
  fi
  if [ -s "$dir/rest" ]; then
    echo "${note}unexpected output after SIG$signal:" >&2
    cat "$dir/rest" >&2
    exit 1
  fi
}

for mode in $modes; do
  check_once "$mode" TERM
done
# The other signals once, in the first setting.
set -- $modes
check_once "$1" HUP
check_once "$1" QUIT
exit 0
