#!/usr/bin/env bash
# Quikora's timings (not a test: the machines are shared and noisy): on a qvga device the time from
# the program's start to its first complete paint, on a vga device the time of one full-page
# paint; medians of RUNS starts (ten paints each).
#
#   quikora/tests/bench.sh [RUNS] [BUILD_DIR]      (default 5 runs, build/)
set -euo pipefail
RUNS=${1:-5}
QK_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${2:-${QK_BUILD_DIR:-$QK_ROOT/build}}
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qk-bench.XXXXXX")
dir=''
cleanup() { [ -n "$dir" ] && qk_device_stop "$dir"; qk_stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
qk_start_xvfb
unset WINEPREFIX
for profile in qvga vga; do
  dir="$work/$profile"
  qk_device_create "$profile" en "$dir" "$BUILD" fresh >/dev/null 2>&1
  qk_device_boot "$dir" 60
  echo "$profile:"
  (cd "$dir/drive_c" && WINEPREFIX=$dir "$QK_WINE" "$BUILD/tests/quikora_e2e_test.exe" --benchmark "$RUNS")
  qk_device_stop "$dir"
done
