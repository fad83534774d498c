#!/usr/bin/env bash
# Tapquit's CPU use while nothing happens (not a test): a private qvga device boots, Tapquit starts
# on its taskbar, and the CPU time of its process (user and system, as Linux counts it for the Wine
# process) is read before and after IDLE_SECONDS.
#
#   tapquit/bench.sh [IDLE_SECONDS=60]
#
# Uses the build in QK_BUILD_DIR (default build/); build it first (./test.sh or cmake --build).
set -euo pipefail
QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}
IDLE=${1:-60}
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_start_xvfb
dir="$BUILD/tapquit-bench"
unset WINEPREFIX
qk_device_create qvga en "$dir" "$BUILD" fresh
trap 'qk_device_stop "$dir"; qk_stop_xvfb' EXIT
qk_device_boot "$dir" 60
qk_device_ctl "$dir" start '\Program Files\Quikora\Tapquit.exe' >/dev/null

# The Linux process of this device's Tapquit.exe.
pid=""
for _ in $(seq 50); do
  for p in $(pgrep -f 'Tapquit.exe' || true); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$dir"; then pid=$p; fi
  done
  [ -n "$pid" ] && break
  sleep 0.2
done
[ -n "$pid" ] || { echo "Tapquit did not start" >&2; exit 1; }
sleep 2  # start-up done: images loaded, the button drawn
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$IDLE"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$IDLE" \
  'BEGIN { ms = t * 1000 / hz; printf "Tapquit idle %d s: CPU %.0f ms = %.3f %%\n", s, ms, ms / (s * 10) }'
