#!/usr/bin/env bash
# Times two commands as whole processes, A and B in turn, and prints each
# run's wall and processor seconds and the median of the pairs' ratios A/B
# (a ratio taken pair by pair holds while the machine's speed drifts).
#
#   tools/ab_time.sh [-n RUNS] 'COMMAND_B' COMMAND_A [ARG ...]
#
# RUNS counted pairs (default 5) follow one pair not counted (warm-up: the
# page cache and the shader cache). COMMAND_B is split at blanks (quotes in
# it are not read); the commands' output is thrown away. A run that fails
# ends the script with status 1 and no figure. Processor time is user +
# system of the command and its children, as bash's `time` reports them.
set -euo pipefail

runs=5
if [ "${1:-}" = "-n" ]; then
    runs=$2
    shift 2
fi
[ $# -ge 2 ] || { echo "usage: $0 [-n RUNS] 'COMMAND_B' COMMAND_A [ARG ...]" >&2; exit 2; }
case $runs in '' | *[!0-9]* | 0) echo "ab_time: RUNS must be a positive number" >&2; exit 2 ;; esac
read -r -a other <<<"$1"
shift

# Sets wall and cpu to the seconds of one run of the command in "$@". A run
# that fails (exits non-zero, or the command is not there) stops the timing:
# its times are those of the failure, not of the work.
one() {
    local TIMEFORMAT='%R %U %S' line status=0
    line=$({ time "$@" >/dev/null 2>&1; } 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
        echo "ab_time: '$*' exited with status $status: no figure" >&2
        exit 1
    fi
    read -r wall cpu <<<"$(awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$line")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one "$@"
one "${other[@]}"
wall_ratios=""
cpu_ratios=""
printf '%-4s %10s %10s %10s %10s\n' pair 'A wall' 'B wall' 'A cpu' 'B cpu'
for ((i = 1; i <= runs; ++i)); do
    one "$@"
    aw=$wall ac=$cpu
    one "${other[@]}"
    bw=$wall bc=$cpu
    printf '%-4s %10s %10s %10s %10s\n' "$i" "$aw" "$bw" "$ac" "$bc"
    wall_ratios+="$(awk -v a="$aw" -v b="$bw" 'BEGIN { print (b > 0 ? a / b : 0) }')"$'\n'
    cpu_ratios+="$(awk -v a="$ac" -v b="$bc" 'BEGIN { print (b > 0 ? a / b : 0) }')"$'\n'
done
printf 'median A/B: wall %.3f, processor %.3f (range wall %s to %s)\n' \
    "$(printf '%s' "$wall_ratios" | median)" "$(printf '%s' "$cpu_ratios" | median)" \
    "$(printf '%s' "$wall_ratios" | sort -g | head -1)" "$(printf '%s' "$wall_ratios" | sort -g | tail -1)"
