#!/usr/bin/env bash
# Builds and runs every test: the normal build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the agent's serving tests
# under ThreadSanitizer, and each fuzzer briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
mkdir -p build build-asan build-tsan
export TZ=UTC LC_ALL=C
jobs=$(nproc)
fuzz_seconds=${QRVX_FUZZ_SECONDS:-60}

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure | tee build/ctest.log

echo "== build and test under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQRVX_SANITIZE=ON -DQRVX_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure | tee build-asan/ctest.log

# Only the serving tests and the programs they start: the simulated agent
# decodes on one thread while it runs requests on another. Any report fails
# the run: the test program's own through its exit status, the agent's
# (it runs as a process of its own, its standard error in a log) through
# the test that started it.
echo "== build and test the agent's serving under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRVX_TSAN=ON -DQRVX_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-tsan -j "$jobs" --target test_agent_serving
TSAN_OPTIONS="halt_on_error=1 exitcode=66 atexit_sleep_ms=0" \
  ctest --test-dir build-tsan -j "$jobs" --output-on-failure | tee build-tsan/ctest.log

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz (${fuzz_seconds}s each)"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRVX_FUZZ=ON -DQRVX_TESTS=OFF \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j "$jobs"
  pids=()
  for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    ( build-fuzz/tests/fuzz/"$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$corpus" > "build-fuzz/$name.log" 2>&1 \
      && echo "fuzz $name: clean" ) &
    pids+=($!)
  done
  fail=0
  for pid in "${pids[@]}"; do wait "$pid" || fail=1; done
  if [ $fail -ne 0 ]; then
    for log in build-fuzz/*.log; do tail -n 40 "$log"; done
    echo "a fuzzer found a fault"; exit 1
  fi
fi

# One closing line over the three test runs.
total=0; failed=0
for log in build/ctest.log build-asan/ctest.log build-tsan/ctest.log; do
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  n=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  total=$((total + n)); failed=$((failed + f))
done
echo "tests: $((total - failed)) passed, $failed failed"
