#!/usr/bin/env bash
# A taskbar add-on's CPU use while nothing happens (a timing, not a test): boots a private qvga
# device, starts PROGRAM (Tapquit or Chargeline) on it and reads the CPU time of its process (user
# and system, as the host counts it, Wine's own work for the program included) before and after
# SECONDS of running. Nothing changes on the device meanwhile.
#
#   scripts/idle-bench.sh PROGRAM [SECONDS=60]
#
# Uses the build in QK_BUILD_DIR (default build/); build it first (./test.sh or cmake --build).
set -euo pipefail
QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}
PROGRAM=$1
SECONDS_IDLE=${2:-60}
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_start_xvfb
dir="$BUILD/${PROGRAM,,}-bench"
unset WINEPREFIX
qk_device_create qvga en "$dir" "$BUILD" fresh
trap 'qk_device_stop "$dir"; qk_stop_xvfb' EXIT
qk_device_boot "$dir" 60
qk_device_ctl "$dir" start "\\Program Files\\Quikora\\$PROGRAM.exe" >/dev/null

# The host process of this device's copy of the program.
pid=''
for _ in $(seq 100); do
  for p in $(pgrep -f "$PROGRAM\\.exe" || true); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$dir"; then pid=$p; fi
  done
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "$PROGRAM did not start" >&2; exit 1; }
sleep 2  # past the start-up (images loaded, first paint), into the idle timer ticks

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$SECONDS_IDLE"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$SECONDS_IDLE" -v p="$PROGRAM" \
  'BEGIN { ms = t * 1000 / hz; printf "%s idle for %d s: %d ms CPU (%.2f %%)\n", p, s, ms, ms / (s * 10) }'
