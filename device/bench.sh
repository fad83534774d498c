#!/usr/bin/env bash
# Device timings (not a test: the machines are shared and noisy): device creation, shell boot,
# and one program's start, each the median of N runs.
#
#   device/bench.sh [N] [BUILD_DIR]      (default 5 runs, build/)
set -euo pipefail
N=${1:-5}
QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${2:-${QK_BUILD_DIR:-$QK_ROOT/build}}
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qk-bench.XXXXXX")
dir="$work/qvga"
cleanup() { qk_device_stop "$dir"; qk_stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
qk_start_xvfb
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

create=() boot=() start=()
for i in $(seq "$N"); do
  t0=$(now); qk_device_create qvga en "$dir" "$BUILD" fresh; t1=$(now)
  create+=($(((t1 - t0) / 1000000)))
  # Boot: shell started until its startup folder has run (wineserver already up, as in use).
  WINEPREFIX=$dir "$QK_WINESERVER" -p
  t0=$(now); qk_device_boot "$dir" 60; t1=$(now)
  boot+=($(((t1 - t0) / 1000000)))
  # One program: the control panel stand-in, from CreateProcess until its window waits for input.
  out=$(qk_device_ctl "$dir" start ctlpnl.exe cplmain.cpl,4,2)
  start+=($(echo "$out" | sed -n 's/.* after \([0-9]*\) ms/\1/p'))
  qk_device_stop "$dir"
done
printf 'device creation (qvga, from the template): median %s ms of %s\n' "$(printf '%s\n' "${create[@]}" | median)" "${create[*]}"
printf 'shell boot (start to startup folder run):   median %s ms of %s\n' "$(printf '%s\n' "${boot[@]}" | median)" "${boot[*]}"
printf 'program start (ctlpnl.exe to input idle):   median %s ms of %s\n' "$(printf '%s\n' "${start[@]}" | median)" "${start[*]}"
