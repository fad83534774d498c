#!/usr/bin/env bash
# Benchmark end to end on the qvga device: makes a private device from the build, boots it and
# runs benchmark_e2e_test.exe inside it; then makes the install folder refuse new files (as root:
# the immutable flag, since root ignores permission bits) for the read-only run and puts it back.
# Screenshots go to BUILD_DIR/screenshots/qvga.
#
#   run-e2e.sh BUILD_DIR   (ctest passes it)
set -u
BUILD=$1
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
exe="$BUILD/tests/benchmark_e2e_test.exe"
qk_e2e_make qvga "$BUILD" "$BUILD/benchmark-e2e-qvga" || exit 1
install="$QK_E2E_DIR/drive_c/Program Files/Quikora"
trap 'chattr -i "$install" 2>/dev/null; chmod u+w "$install" 2>/dev/null; qk_device_stop "$QK_E2E_DIR"; qk_stop_xvfb' EXIT
qk_e2e_run "$exe" --gtest_filter='-*ReadOnlyInstall*'
status=$?
if [ "$(id -u)" = 0 ]; then chattr +i "$install"; else chmod a-w "$install"; fi || exit 1
(cd "$QK_E2E_DIR/drive_c" && QK_INSTALL_READONLY=1 QK_SHOT_DIR="$QK_E2E_SHOTS" WINEPREFIX=$QK_E2E_DIR "$QK_WINE" \
  "$exe" --gtest_color=no --gtest_filter='*ReadOnlyInstall*') || status=1
exit $status
