#!/usr/bin/env bash
# The snapshot's timing (not a test: the machines are shared and noisy): on a vga device showing
# the view page, RUNS snapshots of the 480x640 screen timed inside the program (capture, convert,
# encode, write), then ImageMagick's convert of the same screen from BMP to JPEG quality 90 as a
# whole process, RUNS times; medians of both.
#
#   benchmark/tests/bench-snapshot.sh [RUNS] [BUILD_DIR]      (default 11 runs, build/)
set -euo pipefail
RUNS=${1:-11}
QK_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${2:-${QK_BUILD_DIR:-$QK_ROOT/build}}
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || { echo "bench-snapshot: ImageMagick's convert is missing (scripts/setup.sh installs it)" >&2; exit 2; }
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qk-bench.XXXXXX")
dir="$work/vga"
cleanup() { qk_device_stop "$dir"; qk_stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
qk_start_xvfb
unset WINEPREFIX
qk_device_create vga en "$dir" "$BUILD" fresh >/dev/null 2>&1
qk_device_boot "$dir" 60
(cd "$dir/drive_c" && WINEPREFIX=$dir "$QK_WINE" "$BUILD/tests/benchmark_charts_e2e_test.exe" --benchmark "$RUNS" \
  "Z:${work//\//\\}\\screen.bmp")
for i in $(seq "$RUNS"); do
  /usr/bin/time -f %e "$CONVERT" "$work/screen.bmp" -quality 90 "$work/screen.jpg" 2>&1
done | sort -n | awk '{a[NR]=$1} END {printf "convert BMP to JPEG q90, %d runs: median %.0f ms (whole process)\n", NR, a[int((NR+1)/2)]*1000}'
