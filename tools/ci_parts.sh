#!/bin/sh
# ci_parts.sh CHECKOUT PARTS_LOG: where the time of a CI run (.ci/run) in
# CHECKOUT went, part by part (./dev ci-time prints it after each run): the
# two builds of ./dev test (and the support build of ./dev fuzz, where one
# was run by hand).
# PARTS_LOG holds "build DIR WALL USER SYSTEM" and "tests DIR WALL USER
# SYSTEM" lines of the run (./dev's TVX_PARTS_LOG), and "step NAME WALL USER
# SYSTEM" of ./dev check and other steps. Of each build folder: the
# build's wall and processor time; the sum of its steps' times (ninja's log)
# by kind of step, with the ten slowest compiles; its tests' wall and
# processor time; the sum of their times (ctest's log) with the OpenGL
# tests, the square-root estimate's runs, the game checks, the game
# instances meeting over loopback and the fuzz targets' seed runs apart,
# and the ten slowest tests.
# Step and test times are wall times: beside the processor time they show
# how busy the cores were.
set -eu
checkout=$1
parts=$2
for dir in build/test build/test-release build/fuzz/support; do
  b=$checkout/$dir
  [ -f "$b/.ninja_log" ] || continue
  echo "$dir"
  awk -v dir="$dir" '$1 == "build" && $2 == dir && NF == 5 {
    printf "  build: %.0f s wall, %.0f s processor (%.0f user + %.0f system)\n", $3, $4 + $5, $4, $5 }' "$parts"
  # Only the last build's steps. ninja's log does not keep them in order (a
  # later configure of the folder compacts it, as ./dev fuzz does after its
  # build to read the library graph), so a step's build is found by time:
  # each line holds the step's start and end counted from its build's start
  # and, in its third field, the time the step began (or its output's time,
  # not later than its end). The last build began no earlier than the
  # latest "third field - end" of any line, and every earlier build's steps
  # ended before that; a line without a time (a check that always runs) is
  # left out.
  awk -F '\t' '
    NR > 1 && $3 > 0 { start[$4] = $1; end[$4] = $2; at[$4] = $3 / 1e9; hash[$4] = $5 }
    END {
      for (out in at) if (at[out] - end[out] / 1000 > began) began = at[out] - end[out] / 1000
      for (out in at) if (at[out] - start[out] / 1000 < began - 0.5) { delete start[out]; delete end[out] }
      first = -1
      for (out in start) {
        # A step with several outputs (a data tool writing forty files, a
        # command and its byproducts) has a line for each: count it once.
        step = start[out] " " end[out] " " hash[out]
        if (step in counted) continue
        counted[step] = 1
        t = (end[out] - start[out]) / 1000
        if (first < 0 || start[out] < first) first = start[out]
        if (end[out] > last) last = end[out]
        n = split(out, p, "/"); base = p[n]
        if (out ~ /\.o$/) {
          if (out ~ /^tests\//) kind = "test programs'"'"' units"
          else if (out ~ /^bench\//) kind = "benchmarks'"'"' sources"
          else if (out ~ /^apps\//) kind = "programs'"'"' sources (apps/)"
          else if (out ~ /^fuzz\//) kind = "fuzz targets'"'"' sources"
          else kind = "engine, game and platform units"
          printf "%.1f %s\n", t, out > "/dev/stderr"
        } else if (out ~ /\.(pch|gch)$/) kind = "precompiled header"
        else if (out ~ /\.a$/ || base !~ /\./) kind = "links and archives"
        else kind = "other steps"
        sum[kind] += t; count[kind]++; total += t
      }
      printf "  steps: %.0f s from first to last, %.0f s of step times:\n", (last - first) / 1000, total
      n = split("test programs'"'"' units|engine, game and platform units|programs'"'"' sources (apps/)|" \
                "fuzz targets'"'"' sources|benchmarks'"'"' sources|precompiled header|links and archives|other steps", kinds, "|")
      for (i = 1; i <= n; i++)
        if (count[kinds[i]]) printf "    %s: %d, %.0f s\n", kinds[i], count[kinds[i]], sum[kinds[i]]
    }' "$b/.ninja_log" 2>"$b/.ci-parts-units"
  echo "    slowest compiles:"
  sort -rn "$b/.ci-parts-units" | head -n 10 | awk '{ printf "      %.1f s %s\n", $1, $2 }'
  rm -f "$b/.ci-parts-units"
  # Each test's time in ctest's log of its last run.
  ran=$b/Testing/Temporary/LastTest.log
  [ -f "$ran" ] || continue
  awk -v dir="$dir" '$1 == "tests" && $2 == dir && NF == 5 {
    printf "  tests: %.0f s wall, %.0f s processor (%.0f user + %.0f system)\n", $3, $4 + $5, $4, $5 }' "$parts"
  # OpenGL tests: their environment names Mesa's software renderer (or they
  # start a window); the estimate's: its extra program runs and the cases
  # and checks that run each of its settings in one test.
  gl=$(find "$b/" -name CTestTestfile.cmake -exec grep -h 'llvmpipe\|window_check' {} + \
    | sed -n 's/^\(add_test\|set_tests_properties\)(\[=\[\([^]]*\)\]=\].*/\2/p' | sort -u | tr '\n' ' ')
  rsqrt=$(find "$b/" -name CTestTestfile.cmake -exec grep -h 'RSQRT=ON' {} + \
    | sed -n 's/^add_test(\[=\[\([^]]*\)\]=\].*/\1/p' | sort -u | tr '\n' ' ')
  awk -v gl=" $gl" -v rsqrt=" $rsqrt" '
    / Testing: / { name = $3 }
    /^Test time = / && name != "" {
      t = $4; total += t; n++
      if (index(gl, " " name " ")) { g += t; gn++ }
      if (name ~ /\.rsqrt_(low|high)$/) { r += t; rn++ }
      if (index(rsqrt, " " name " ")) { r3 += t; r3n++ }
      if (name ~ /^torvexion\./) { c += t; cn++ }
      if (name ~ /^(net_.*_instances|net_meeting_.*|mp_domain_instances)$/) { m += t; mn++ }
      if (name ~ /^fuzz_seeds/) { f += t; fn++ }
      printf "%.1f %s\n", t, name > "/dev/stderr"
      name = ""
    }
    END {
      printf "  test times: %d tests, %.0f s; OpenGL %d, %.0f s; the estimate'"'"'s extra program runs %d, %.0f s;", n, total, gn, g, rn, r
      printf " cases and checks in its three settings %d, %.0f s\n", r3n, r3
      printf "  game checks (torvexion.*) %d, %.0f s; game instances over loopback %d, %.0f s;", cn, c, mn, m
      printf " fuzz targets over their seeds (fuzz_seeds*) %d, %.0f s\n", fn, f
    }' "$ran" 2>"$b/.ci-parts-tests"
  echo "    slowest tests:"
  sort -rn "$b/.ci-parts-tests" | head -n 10 | awk '{ printf "      %.1f s %s\n", $1, $2 }'
  rm -f "$b/.ci-parts-tests"
done
# The other timed steps: ./dev check (and ./dev fuzz's instrumented objects).
awk '$1 == "step" && NF == 5 {
  printf "%s: %.0f s wall, %.0f s processor (%.0f user + %.0f system)\n", $2, $3, $4 + $5, $4, $5 }' "$parts"
