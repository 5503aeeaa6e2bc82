#!/usr/bin/env bash
# bench_validate gives a figure only for work that was done: under a file size limit of 4 KB
# (SIGXFSZ ignored, so writes fail as on a full disk) its logs and repaired copies cannot be
# written whole, so every figure of a Validate run is an ERROR row and the exit fails; only the
# checker's figures on the text in memory, which write nothing, have values.
#   bench_validate_reports_failures.sh <bench_validate binary>
set -u
bench=$1
out=$(trap '' XFSZ; ulimit -f 4; QT_QPA_PLATFORM=offscreen "$bench" 200 1 2>&1)
status=$?
rows=$(grep '^BENCH|' <<< "$out")
fail() { printf '%s\n%s\n' "$1" "$out"; exit 1; }
[ "$status" -ne 0 ] || fail "bench_validate exited 0 though its runs failed"
[ "$(grep -c '|ERROR$' <<< "$rows")" -eq 6 ] || fail "expected 6 ERROR rows (Validate runs headless, on the large log, with the view)"
[ "$(grep -cE '\|(met|NOT met)$' <<< "$rows")" -eq 2 ] || fail "expected values only for the 2 checker-in-memory figures"
grep -E '\|(met|NOT met)$' <<< "$rows" | grep -qv 'checker in memory' && fail "a Validate run's figure has a value"
exit 0
