#!/usr/bin/env bash
# The main job: builds the programs (Release, build-run/) and runs a few
# report commands with qrvxcli and the same commands as one qrvxall script
# against a management agent, printing every report.
#
#   scripts/run.sh [-h HOST] [-d DEVICE] [-s PORT]
#
# The agent is the one named by -h, else by RaidAgentHost. When neither names
# one, a simulated agent (serving a simulated DPE array) is started on
# 127.0.0.1 with an ephemeral port and stopped again at the end.
#
# What it prints starts with the reports: the build's output goes to
# build-run/build.log and is shown only when the build fails; the simulated
# agent's log goes to build-run/agent.log, named at the end.
# Exits non-zero when the build or a command fails.
#
# QRVX_RUN_BUILD_DIR names an already configured build tree to build and run
# the programs in instead of build-run/ (the tests use their own); QRVX_JOBS
# the number of parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() { echo "usage: scripts/run.sh [-h HOST] [-d DEVICE] [-s PORT]" >&2; exit 2; }
host="${RaidAgentHost:-}"
device=""
port=""
while getopts ":h:d:s:" opt; do
  case $opt in
    h) host=$OPTARG ;;
    d) device=$OPTARG ;;
    s) port=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || usage

jobs=${QRVX_JOBS:-$(nproc)}
build="${QRVX_RUN_BUILD_DIR:-$root/build-run}"
mkdir -p "$build"
build=$(cd "$build" && pwd)
build_log="$build/build.log"
agent_log="$build/agent.log"
targets=(qrvxcli qrvxall)
[ -n "$host" ] || targets+=(qrvx_sim_agent)

build_programs() {
  if [ -z "${QRVX_RUN_BUILD_DIR:-}" ]; then
    scripts/deps.sh || return 1
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQRVX_BENCH=OFF || return 1
  fi
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
}
if ! build_programs >"$build_log" 2>&1 </dev/null; then
  cat "$build_log" >&2
  echo "== the build failed (its output above is kept in $build_log)" >&2
  exit 1
fi

work=$(mktemp -d)
agent_pid=""
cleanup() {
  if [ -n "$agent_pid" ]; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "$host" ]; then
  # The agent also stops when this script's end of its standard input
  # closes, so that it never outlives the script.
  mkfifo "$work/agent.in"
  "$build/tests/qrvx_sim_agent" --port-file "$work/port" <"$work/agent.in" 2>"$agent_log" &
  agent_pid=$!
  exec 3>"$work/agent.in"
  for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    kill -0 "$agent_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/port" ]; then
    echo "the simulated agent did not start:" >&2
    cat "$agent_log" >&2
    exit 1
  fi
  host=127.0.0.1
  port=$(cat "$work/port")
  agent="simulated agent on 127.0.0.1 port $port; its log: $agent_log"
else
  agent="agent $host${port:+ port $port}"
fi

# The commands, with the heading each report starts with.
commands=(
  "luns -total -num -typ -own -build"
  "sp"
  "disks -total -loc -cap -st -dun"
  "log -5"
  "systemconfig"
)
headings=(
  "LUN Information"
  "Storage Processor Information"
  "Hard Drives Information"
  "LOG Information"
  "System Configuration Information"
)
options=()
[ -z "$port" ] || options+=(-s "$port")

cd "$work"
failed=0
for i in "${!commands[@]}"; do
  read -r -a words <<<"${commands[$i]}"
  [ "$i" -eq 0 ] || echo
  echo "== qrvxcli ${commands[$i]}"
  set +e
  "$build/qrvxcli" -h "$host" ${device:+-d "$device"} "${options[@]}" -o -f "out$i.txt" "${words[@]}"
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    echo "== qrvxcli ${commands[$i]}: failed (status $status)" >&2
    failed=1
  fi
done

# One script of the same commands; the runner adds -h and -d itself.
: >script.txt
for c in "${commands[@]}"; do
  echo "qrvxcli ${options[*]} $c" >>script.txt
done
echo
echo "== qrvxall script.txt report.txt (script:)"
cat script.txt
set +e
"$build/qrvxall" script.txt report.txt -h "$host" ${device:+-d "$device"}
status=$?
set -e
echo "== report.txt:"
cat report.txt 2>/dev/null || true
if [ $status -ne 0 ]; then
  echo "== qrvxall: failed (status $status)" >&2
  failed=1
fi
# A line that failed leaves only its error line in the report.
for h in "${headings[@]}"; do
  if ! grep -qF "$h" report.txt 2>/dev/null; then
    echo "== qrvxall: no \"$h\" in the report" >&2
    failed=1
  fi
done

echo
echo "== $agent"
if [ $failed -ne 0 ]; then
  echo "== some commands failed" >&2
  exit 1
fi
echo "== all commands succeeded"
