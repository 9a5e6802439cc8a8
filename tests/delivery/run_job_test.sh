#!/usr/bin/env bash
# The main job, scripts/run.sh, as a user sees it, on the programs of an
# already built tree:
#   run_job_test.sh SOURCE_DIR BUILD_DIR
# 1. Against the simulated agent: the output starts with the first report,
#    holds no build output and no agent log lines, and ends naming the
#    agent's log file, which holds the requests.
# 2. With a build that fails: the build's output is shown on standard error
#    and the job fails before running anything.
set -uo pipefail
src=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

unset RaidAgentHost RaidAgentDevice

# 1. A good run. Logs of an earlier run must not count.
rm -f "$build/agent.log" "$build/build.log"
QRVX_RUN_BUILD_DIR="$build" "$src/scripts/run.sh" >"$scratch/out" 2>"$scratch/err"
status=$?
[ $status -eq 0 ] || fail "run.sh ended with status $status"
[ ! -s "$scratch/err" ] || fail "run.sh wrote to standard error: $(head -c 2000 "$scratch/err")"
first=$(head -n 1 "$scratch/out")
[ "$first" = "== qrvxcli luns -total -num -typ -own -build" ] ||
  fail "the output does not start with the first command, but with: $first"
# qrvxcli -o copies the report: a line end, then its heading.
[ "$(sed -n 3p "$scratch/out")" = "LUN Information" ] || fail "the first report does not follow its command line"
if grep -nE '^\[[0-9]+/[0-9]+\]|ninja|Build files|-- Configuring|qrvx_sim_agent:' "$scratch/out"; then
  fail "build output or agent log lines in the output"
fi
for heading in "LUN Information" "Storage Processor Information" "Hard Drives Information" \
  "LOG Information" "System Configuration Information"; do
  # Once from qrvxcli, once in the qrvxall report.
  [ "$(grep -cxF "$heading" "$scratch/out")" -eq 2 ] || fail "\"$heading\" is not in the output twice"
done
last=$(tail -n 1 "$scratch/out")
[ "$last" = "== all commands succeeded" ] || fail "the last line is: $last"
log_line=$(tail -n 2 "$scratch/out" | head -n 1)
log=${log_line##*its log: }
case $log_line in
  "== simulated agent on 127.0.0.1 port "*"; its log: /"*) ;;
  *) fail "the agent's log file is not named at the end: $log_line" ;;
esac
[ "$log" = "$build/agent.log" ] || fail "the agent log is $log, not $build/agent.log"
grep -q "qrvx_sim_agent: serving array" "$log" 2>/dev/null || fail "the agent log $log lacks the agent's start line"
grep -q "QW_QueryServerSubsystemsRequest" "$log" 2>/dev/null || fail "the agent log $log lacks the requests"
[ -s "$build/build.log" ] || fail "no build log at $build/build.log"

# 2. A build that fails: a tree that was never configured.
mkdir "$scratch/unbuilt"
QRVX_RUN_BUILD_DIR="$scratch/unbuilt" "$src/scripts/run.sh" >"$scratch/out2" 2>"$scratch/err2"
status=$?
[ $status -ne 0 ] || fail "run.sh succeeded with a build that fails"
[ ! -s "$scratch/out2" ] || fail "a failed build still printed: $(head -c 2000 "$scratch/out2")"
grep -q "^== the build failed" "$scratch/err2" || fail "no build failure line on standard error"
# The log's contents, cmake's own complaint, are on standard error too.
log_text=$(cat "$scratch/unbuilt/build.log" 2>/dev/null)
[ -n "$log_text" ] || fail "the failed build left no log"
grep -qF -- "$(head -n 1 "$scratch/unbuilt/build.log" 2>/dev/null)" "$scratch/err2" ||
  fail "the build's output is not shown: $(head -c 2000 "$scratch/err2")"

if [ $failures -ne 0 ]; then
  echo "--- standard output of the good run:" >&2
  head -n 60 "$scratch/out" >&2
  exit 1
fi
echo "run.sh: reports first, agent log named, build output only on failure"
