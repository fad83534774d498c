#!/usr/bin/env bash
# The device's end-to-end test: makes a private qvga device from the build (so nothing the other
# tests do in the shared test prefix can disturb it, and nothing done here reaches them), puts the
# test program in its startup folder, boots the shell and runs device_e2e_test.exe inside it.
#
#   run-e2e.sh BUILD_DIR [gtest options]     (ctest passes the build dir)
set -u
BUILD=$1; shift
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
# A display of its own: device tests then run side by side without taking each other's focus.
qk_start_xvfb || exit 1

dir="$BUILD/device-e2e"
unset WINEPREFIX
qk_device_create qvga en "$dir" "$BUILD" fresh || exit 1
cp "$BUILD/tests/device_test_app.exe" "$dir/drive_c/windows/qkdevtestapp.exe" || exit 1
printf '%s' '32#"\Windows\qkdevtestapp.exe" boot' >"$dir/drive_c/windows/StartUp/TestApp.lnk"
trap 'qk_device_stop "$dir"; qk_stop_xvfb' EXIT
qk_device_boot "$dir" 60 || exit 1
cd "$dir/drive_c" && WINEPREFIX=$dir "$QK_WINE" "$BUILD/tests/device_e2e_test.exe" --gtest_color=no "$@"
