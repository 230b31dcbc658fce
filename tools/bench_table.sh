#!/bin/sh
# Writes OUT_DIR/benchmarks.md and a page a group in OUT_DIR/benchmarks/
# from the JSON that the benchmark programs wrote (--benchmark_out, one
# PROGRAM.json per program in JSON_DIR) and the pairing table
# bench/pairs.txt, whose lines "## TITLE" start the groups; BIN_DIR holds the
# built programs (a program of the table that is not there was not built: its
# peer library is missing). benchmarks.md holds the machine, each group's
# count of aims met and short with a link to its page, and the hand-kept
# figures of whole-process runs beside PAIRS (whole_process.md, up to its
# line "Again"). Where a row's ratio lies within 10 % of its aim, its
# instruction ratio (callgrind counts, which the machine's load leaves
# alone) stands beside it when bench/instructions.txt has one for the row.
#
#   tools/bench_table.sh PAIRS JSON_DIR BIN_DIR OUT_DIR
#
# Each row takes the median of the repetitions (or the one run when there
# were none; or the fastest, where the program writes a "min" statistic: a
# program that samples in many short repetitions, so that both sides of a
# pair see the same stretches of a machine whose speed moves): wall time
# for benchmarks whose name has "/real_time" or "/manual_time" (timed by the
# benchmark itself), CPU time for the rest, or the rate the row names.
# ./dev bench runs it.
#
# How the figures come about: `./dev bench` builds Release (-O3) and runs
# each program with --benchmark_repetitions=3 (repeats:N in a name: N) in
# random order; a row shows the median (the fastest where the program
# writes a min): wall time for real_time and manual_time, else CPU time,
# or the rate or counter it names (a rate of items as the time per item). The ratio is ours over the peer (below 1:
# ours is faster; for a rate, our time per byte or item over the peer's). A
# row without a program or a peer's name has those of the row above; an
# empty peer cell, the peer figure above too; the aim cell is the bound on
# the ratio (or on ours, without a peer), ✓ met or ✗ short; a row without an
# aim cell has no aim. One benchmark by hand:
#   build/release/bench/bench_ps_text --benchmark_filter='Parse/1/' --benchmark_repetitions=3
set -eu
[ $# -eq 4 ] || { echo "usage: tools/bench_table.sh PAIRS JSON_DIR BIN_DIR OUT_DIR" >&2; exit 2; }
pairs=$1
dir=$2
bin=$3
out=$4
mkdir -p "$out/benchmarks"
rm -f "$out"/benchmarks/*.md

cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n 1)
os="Debian $(cat /etc/debian_version 2>/dev/null || echo '?')"
cxx=$(g++ -dumpfullversion 2>/dev/null || echo '?')
lib=$(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null | sed 's/-[^-]*$//')

set -- "$dir"/*.json
[ -e "$1" ] || { echo "bench_table: no JSON in $dir" >&2; exit 1; }

# The whole-process figures and the instruction ratios beside the pairing
# table, when there are any.
whole="$(dirname "$pairs")/whole_process.md"
[ -f "$whole" ] || whole=""
counts="$(dirname "$pairs")/instructions.txt"
[ -f "$counts" ] || counts=""

awk -v bin="$bin" -v out="$out" -v whole="$whole" -v counts="$counts" -v cpu="${cpu:-?}" -v os="$os" -v cxx="$cxx" -v lib="${lib:-?}" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
# The instruction ratios by program, ours and peer (instructions.txt).
BEGIN {
  while (counts != "" && (getline l < counts) > 0) {
    if (l ~ /^[ \t]*(#|$)/) continue
    if (split(l, ic, "|") >= 4) icount[trim(ic[1]), trim(ic[2]), trim(ic[3])] = trim(ic[4])
  }
}
# near(X, AIM): X lies within 10 % of the bound of an aim "<= L".
function near(x, aim,    lim) {
  if (aim !~ /^<= *[0-9.]+$/) return 0
  lim = aim; sub(/^<= */, "", lim); lim += 0
  return x >= lim * 0.9 && x <= lim * 1.1
}
function value(s) { sub(/^[^:]*: */, "", s); sub(/,$/, "", s); gsub(/^"|"$/, "", s); return s }
function three(v) { return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.2f", v) }
function showtime(ns) {
  if (ns < 1e3) return three(ns) " ns"
  if (ns < 1e6) return three(ns / 1e3) " µs"
  if (ns < 1e9) return three(ns / 1e6) " ms"
  return three(ns / 1e9) " s"
}
function israte(by) { return by == "bytes_per_second" || by == "items_per_second" }
function showrate(r, by) {
  if (by == "bytes_per_second")
    return r >= 1073741824 ? three(r / 1073741824) " GiB/s" : three(r / 1048576) " MiB/s"
  if (by == "items_per_second")
    return showtime(1e9 / r)
  return three(r) " (" by ")"
}
# figure(PROG, NAME, BY): sets fig (the text) and num (time in ns, or the
# rate); returns 0 when there is no usable figure.
function figure(prog, name, by,    k) {
  k = prog SUBSEP name
  if (k in err) { fig = "failed: " err[k]; return 0 }
  if (!(k in tns)) { fig = "missing"; return 0 }
  used[k] = 1
  if (by == "time") { num = tns[k]; fig = showtime(num); return 1 }
  if (!((k, by) in rate)) { fig = "no " by; return 0 }
  num = rate[k, by]; fig = showrate(num, by); return 1
}
# met(X, AIM): the bound L of an aim "<= L", with whether X meets it.
function met(x, aim, known,    lim) {
  if (aim !~ /^<= *[0-9.]+$/) return aim
  lim = aim; sub(/^<= */, "", lim)
  return lim (known ? (x <= lim + 0 ? " ✓" : " ✗") : "")
}
function flush(    k, f) {
  if (name == "") return
  k = prog SUBSEP rname
  if (erred) { err[k] = emsg; if (!(k in seen)) { seen[k] = 1; order[prog, ++nrun[prog]] = rname } }
  else if (agg == "min" || (agg == "median" && !((k, "min") in have)) ||
           (rtype == "iteration" && !((k, "median") in have) && !((k, "min") in have))) {
    f = unit == "s" ? 1e9 : unit == "ms" ? 1e6 : unit == "us" ? 1e3 : 1
    tns[k] = (rname ~ /\/(real|manual)_time/ ? real : cpu_t) * f
    if (bps != "") rate[k, "bytes_per_second"] = bps
    if (ips != "") rate[k, "items_per_second"] = ips
    for (c in cval) rate[k, c] = cval[c]
    if (agg == "median" || agg == "min") have[k, agg] = 1
    if (!(k in seen)) { seen[k] = 1; order[prog, ++nrun[prog]] = rname }
  }
  name = ""
}
FNR == 1 && FILENAME != ARGV[1] {
  flush(); inb = 0
  prog = FILENAME; sub(/.*\//, "", prog); sub(/\.json$/, "", prog)
  ran[prog] = 1; progs[++nprogs] = prog
}
FILENAME == ARGV[1] && /^## / {
  title[++ngroups] = substr($0, 4); next
}
FILENAME == ARGV[1] {
  if ($0 ~ /^[ \t]*(#|$)/) next
  n = split($0, f, "|")
  if (n < 7) { print "bench_table: " FILENAME ":" FNR ": expected 7 fields" > "/dev/stderr"; bad = 1; next }
  rows++
  if (ngroups == 0) title[++ngroups] = "Other"
  group[rows] = ngroups
  for (i = 1; i <= 6; i++) row[rows, i] = trim(f[i])
  what = f[7]; for (i = 8; i <= n; i++) what = what "|" f[i]
  row[rows, 7] = trim(what)
  if (!(row[rows, 1] in listed)) { listed[row[rows, 1]] = 1; lprogs[++nl] = row[rows, 1] }
  next
}
/"benchmarks": \[/ { inb = 1; next }
!inb && /"date":/ {
  d = value($0); if (first == "" || d < first) first = d; if (d > last) last = d
}
!inb && /"num_cpus":/ { ncpu = value($0) }
!inb && /"mhz_per_cpu":/ { mhz = value($0) }
!inb && /"library_build_type":/ { libtype = value($0) }
!inb && /"load_avg":/ {
  s = $0; sub(/.*\[/, "", s); split(s, la, ","); l = la[1] + 0
  if (nload == 0 || l < lmin) lmin = l
  if (nload == 0 || l > lmax) lmax = l
  nload++
}
inb && /^ *"name":/ { flush(); name = value($0); rname = name; agg = ""; rtype = ""; erred = 0; emsg = ""; bps = ""; ips = ""; unit = "ns"; split("", cval) }
inb && /^ *"run_name":/ { rname = value($0) }
inb && /^ *"run_type":/ { rtype = value($0) }
inb && /^ *"aggregate_name":/ { agg = value($0) }
inb && /^ *"error_occurred": true/ { erred = 1 }
inb && /^ *"error_message":/ { emsg = value($0) }
inb && /^ *"real_time":/ { real = value($0) + 0 }
inb && /^ *"cpu_time":/ { cpu_t = value($0) + 0 }
inb && /^ *"time_unit":/ { unit = value($0) }
inb && /^ *"bytes_per_second":/ { bps = value($0) + 0 }
inb && /^ *"items_per_second":/ { ips = value($0) + 0 }
# Any other number of a run (counters of the benchmark): a row may show one.
inb && /^ *"[A-Za-z0-9_/ ]+": -?[0-9][0-9.e+-]*,?$/ { c = $0; sub(/^ *"/, "", c); sub(/".*/, "", c); cval[c] = value($0) + 0 }
inb && /^ *},?$/ { flush() }
# The page name of a group: its title in lower case, words joined by "-".
function slug(t) { t = tolower(t); gsub(/[^a-z0-9]+/, "-", t); gsub(/^-|-$/, "", t); return t }
# peerrow(R): the line of row R in a table with peers; sets ismet.
function peerrow(r,    p, ok, a, b, fa, fb, ratio, x, aim, peer) {
  p = row[r, 1]
  ok = figure(p, row[r, 2], row[r, 5]); a = num; fa = fig
  ok = figure(p, row[r, 3], row[r, 5]) && ok; b = num; fb = fig
  ratio = "-"
  if (ok && a > 0 && b > 0) {
    x = israte(row[r, 5]) ? b / a : a / b
    ratio = x < 0.1 ? sprintf("%.2g", x) : x < 10 ? sprintf("%.2f", x) : x < 100 ? sprintf("%.1f", x) : sprintf("%.0f", x)
  }
  aim = met(x, row[r, 6], ratio != "-")
  ismet = aim ~ / ✓$/ ? 1 : aim ~ / ✗$/ ? -1 : 0
  if (ratio != "-" && near(x, row[r, 6]) && ((p, row[r, 2], row[r, 3]) in icount))
    ratio = ratio " (instructions " icount[p, row[r, 2], row[r, 3]] ")"
  # Not repeated from the row above: the program, the name of the peer, and
  # the figure of the peer when it is the same benchmark.
  if (p == shown && row[r, 3] SUBSEP row[r, 5] == shownrun) peer = ""
  else peer = (p == shown && row[r, 4] == shownpeer ? "" : row[r, 4] " ") fb
  line = sprintf("|%s|%s|%s|%s|%s|%s", p == shown ? "" : p, row[r, 7], fa, peer, ratio, aim == "-" ? "" : aim "|")
  shown = p; shownpeer = row[r, 4]; shownrun = row[r, 3] SUBSEP row[r, 5]
  return line
}
# alonerow(R): the line of row R, a figure without a peer; sets ismet.
function alonerow(r,    p, ok, aim, line) {
  p = row[r, 1]
  ok = figure(p, row[r, 2], row[r, 5])
  aim = met(num, row[r, 6], ok)
  ismet = aim ~ / ✓$/ ? 1 : aim ~ / ✗$/ ? -1 : 0
  line = sprintf("|%s|%s|%s%s|", p == shown ? "" : p, row[r, 7], fig, aim == "-" ? "" : ", aim ≤ " aim)
  shown = p
  return line
}
END {
  flush()
  if (bad) exit 1
  # A page a group; the counts go to the index.
  for (g = 1; g <= ngroups; g++) {
    page = out "/benchmarks/" slug(title[g]) ".md"
    print "# Benchmarks: " title[g] > page
    print "" > page
    print "<!-- written by ./dev bench from bench/pairs.txt; do not edit by hand -->" > page
    print "" > page
    print "Machine and method: [docs/benchmarks.md](../benchmarks.md)." > page
    any = 0; shown = ""
    for (r = 1; r <= rows; r++) {
      if (group[r] != g || row[r, 3] == "-" || !(row[r, 1] in ran)) continue
      if (!any++) {
        print "" > page
        print "|program|what is measured|ours|peer|ours / peer|aim ≤|" > page
        print "|---|---|---|---|---|---|" > page
      }
      print peerrow(r) > page
      nrows[g]++; if (ismet > 0) nmet[g]++; if (ismet < 0) nshort[g]++
    }
    any = 0; shown = ""
    for (r = 1; r <= rows; r++) {
      if (group[r] != g || row[r, 3] != "-" || !(row[r, 1] in ran)) continue
      if (!any++) {
        print "" > page
        print "## Figures without a peer" > page
        print "" > page
        print "|program|what is measured|ours|" > page
        print "|---|---|---|" > page
      }
      print alonerow(r) > page
      nrows[g]++; if (ismet > 0) nmet[g]++; if (ismet < 0) nshort[g]++
    }
    close(page)
  }
  day = substr(first, 1, 10); zone = substr(first, 20); if (zone == "+00:00") zone = "UTC"
  when = day ", " substr(first, 12, 5) " to " (substr(last, 1, 10) == day ? "" : substr(last, 1, 10) " ") substr(last, 12, 5) " " zone
  index_md = out "/benchmarks.md"
  print "# Benchmarks" > index_md
  print "" > index_md
  print "<!-- written by ./dev bench (tools/bench_table.sh from bench/pairs.txt and the programs'"'"' JSON); do not edit by hand -->" > index_md
  print "" > index_md
  print "Ours beside the peer a user would otherwise pick (`bench/pairs.txt`), a page" > index_md
  print "a group; the aim, where one was set, bounds ours / peer: ✓ met, ✗ short" > index_md
  print "(method: the head of `tools/bench_table.sh`)." > index_md
  print "" > index_md
  printf "Machine: %s CPUs, %s at %s MHz, %s, g++ %s, Google Benchmark %s (the library reports itself as a %s build; the code measured is the release build). ", ncpu, cpu, mhz, os, cxx, lib, libtype > index_md
  printf "Measured %s, load average %.1f to %.1f", when, lmin, lmax > index_md
  if (lmax > 2) printf " (figures move by 10 %% or more, ratios less)" > index_md
  print "." > index_md
  print "" > index_md
  print "Rerun one program: `./dev bench ps_text` (the others stay)." > index_md
  unbuilt = ""; unrun = ""
  for (i = 1; i <= nl; i++) {
    p = lprogs[i]
    if (p in ran) continue
    if (system("test -x \"" bin "/bench_" p "\"") == 0) unrun = unrun (unrun == "" ? "" : ", ") "`bench_" p "`"
    else unbuilt = unbuilt (unbuilt == "" ? "" : ", ") "`bench_" p "`"
  }
  if (unbuilt != "") { print "" > index_md; print "Not built (their peer library is missing): " unbuilt "." > index_md }
  if (unrun != "") { print "" > index_md; print "Not run in the last `./dev bench`: " unrun "." > index_md }
  print "" > index_md
  print "|group|figures|aims met|aims short|" > index_md
  print "|---|---|---|---|" > index_md
  for (g = 1; g <= ngroups; g++)
    printf "|[%s](benchmarks/%s.md)|%d|%d|%d|\n", title[g], slug(title[g]), nrows[g], nmet[g], nshort[g] > index_md
  # A benchmark that a program runs and no row names.
  unlisted = 0
  for (i = 1; i <= nprogs; i++) {
    p = progs[i]
    for (j = 1; j <= nrun[p]; j++) {
      k = p SUBSEP order[p, j]
      if (k in used) continue
      if (!unlisted++) {
        print "" > index_md
        print "Not in bench/pairs.txt:" > index_md
        print "" > index_md
        print "|program|benchmark|ours|" > index_md
        print "|---|---|---|" > index_md
      }
      figure(p, order[p, j], "time")
      printf "|%s|`%s`|%s|\n", p, order[p, j], fig > index_md
    }
  }
  # Figures measured outside the benchmark programs, kept by hand; how to
  # measure them again stays in that file (from its line "Again").
  if (whole != "") {
    print "" > index_md
    while ((getline l < whole) > 0 && l !~ /^Again/) print l > index_md
    print "Measured again as `bench/whole_process.md` says." > index_md
  }
}
' "$pairs" "$@"
