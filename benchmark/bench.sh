#!/usr/bin/env bash
# Whole benchmark runs on a device of each profile: the time from the program's start until the
# run is over, and the scores it stored. The medians of the scores feed
# resources/benchmark/bmcompare.txt.
#
#   benchmark/bench.sh [RUNS] [PROFILE...]     (default: 5 runs on qvga vga landscape)
set -eu
# shellcheck source=scripts/no-aslr.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
RUNS=${1:-5}; shift || true
PROFILES=${*:-qvga vga landscape}
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
cmake --build "$BUILD" --target benchmark_e2e_test Benchmark qk_device >/dev/null
qk_start_xvfb
trap 'qk_stop_xvfb' EXIT
unset WINEPREFIX
for profile in $PROFILES; do
  dir="$BUILD/benchmark-bench-$profile"
  qk_device_create "$profile" en "$dir" "$BUILD" fresh
  qk_device_boot "$dir" 60
  echo "== $profile"
  (cd "$dir/drive_c" && WINEPREFIX=$dir "$QK_WINE" "$BUILD/tests/benchmark_e2e_test.exe" --timings "$RUNS") || true
  qk_device_stop "$dir"
done
