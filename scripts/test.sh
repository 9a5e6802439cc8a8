#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the agent's serving tests
# under ThreadSanitizer, and each fuzzer briefly.
#
# Every phase runs even when one before it failed (its build included).
# At the end a summary names the phases that failed, and the last line
# counts the tests: every test of the three test runs, and each fuzzer as
# one, as passed, failed or skipped (a skipped test is no pass). The exit
# status is non-zero when any phase failed. The fuzzers' working corpora
# (temporary folders) are removed on every way out.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
export TZ=UTC LC_ALL=C
jobs=$(nproc)
fuzz_seconds=${QRVX_FUZZ_SECONDS:-60}

failed_phases=()
fuzz_pids=()
corpora=()
fuzz_passed=0
fuzz_failed=0

cleanup() {
  local pid
  for pid in "${fuzz_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${fuzz_pids[@]}"; do wait "$pid" 2>/dev/null; done
  [ ${#corpora[@]} -eq 0 ] || rm -rf "${corpora[@]}"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# phase NAME FUNCTION [ARGUMENTS]: runs one phase; a failure is noted and
# the next phase runs.
phase() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    failed_phases+=("$name")
    echo "== $name: FAILED"
  fi
}

# build_and_test DIR [CMAKE ARGUMENTS]: configures, builds and runs the tests
# of one tree; the run's output also goes to DIR/ctest.log. The steps are
# chained by hand: a function run as a condition ignores `set -e`.
build_and_test() {
  local dir=$1
  shift
  mkdir -p "$dir"
  rm -f "$dir/ctest.log"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || { echo "configuring $dir failed"; return 1; }
  cmake --build "$dir" -j "$jobs" || { echo "building $dir failed"; return 1; }
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure 2>&1 | tee "$dir/ctest.log"
}

# Only the serving tests and the programs they start: the simulated agent
# decodes on one thread while it runs requests on another. Any report fails
# the run: the test program's own through its exit status, the agent's
# (it runs as a process of its own, its standard error in a log) through
# the test that started it.
tsan_serving() {
  mkdir -p build-tsan
  rm -f build-tsan/ctest.log
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRVX_TSAN=ON -DQRVX_BENCH=OFF \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null || { echo "configuring build-tsan failed"; return 1; }
  cmake --build build-tsan -j "$jobs" --target test_agent_serving || { echo "building build-tsan failed"; return 1; }
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 atexit_sleep_ms=0" \
    ctest --test-dir build-tsan -j "$jobs" --output-on-failure 2>&1 | tee build-tsan/ctest.log
}

fuzz() {
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRVX_FUZZ=ON -DQRVX_TESTS=OFF \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null || { echo "configuring build-fuzz failed"; return 1; }
  cmake --build build-fuzz -j "$jobs" || { echo "building build-fuzz failed"; return 1; }
  local src name corpus i
  local names=()
  for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=$(mktemp -d) || return 1
    corpora+=("$corpus")
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    build-fuzz/tests/fuzz/"$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=0 "$corpus" > "build-fuzz/$name.log" 2>&1 &
    fuzz_pids+=($!)
    names+=("$name")
  done
  local fail=0
  for i in "${!fuzz_pids[@]}"; do
    if wait "${fuzz_pids[$i]}"; then
      echo "fuzz ${names[$i]}: clean"
      fuzz_passed=$((fuzz_passed + 1))
    else
      echo "fuzz ${names[$i]}: FAILED (build-fuzz/${names[$i]}.log)"
      tail -n 40 "build-fuzz/${names[$i]}.log"
      fuzz_failed=$((fuzz_failed + 1))
      fail=1
    fi
  done
  fuzz_pids=()
  rm -rf "${corpora[@]}"
  corpora=()
  [ $fail -eq 0 ] || { echo "a fuzzer found a fault"; return 1; }
}

phase "dependencies" scripts/deps.sh
phase "build and test" build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  phase "build and test under ASan + UBSan" build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DQRVX_SANITIZE=ON \
  -DQRVX_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++
phase "build and test the agent's serving under ThreadSanitizer" tsan_serving
if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  phase "fuzz (${fuzz_seconds}s each)" fuzz
fi

# skipped_in LOG: the tests a ctest log lists as skipped (a test that called
# GTEST_SKIP, say). ctest counts them in its total and not as failed; they
# are listed after "The following tests did not run:", one a line, each
# ending in "(Skipped)".
skipped_in() {
  awk '/^The following tests did not run:/ { list = 1; next }
       list && /^[ \t]+[0-9]+ - .* \(Skipped\)$/ { n++; next }
       list && !/^[ \t]+[0-9]+ - / { list = 0 }
       END { print n + 0 }' "$1"
}

# The summary: the failed phases, then one closing line over what ran.
total=0
failed=0
skipped=0
for log in build/ctest.log build-asan/ctest.log build-tsan/ctest.log; do
  [ -f "$log" ] || continue
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
  [ -n "$line" ] || continue
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  n=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  total=$((total + n))
  failed=$((failed + f))
  skipped=$((skipped + $(skipped_in "$log")))
done
total=$((total + fuzz_passed + fuzz_failed))
failed=$((failed + fuzz_failed))
echo "=="
if [ ${#failed_phases[@]} -eq 0 ]; then
  echo "every phase passed"
else
  echo "failed phases:"
  printf '  %s\n' "${failed_phases[@]}"
fi
echo "tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
[ ${#failed_phases[@]} -eq 0 ]
