#!/usr/bin/env bash
# Tapquit end to end on one device profile: makes a private device of that profile from the build,
# puts the task helper in \Windows as qktqhelper.exe (the running programs), boots its shell and
# runs tapquit_e2e_test.exe inside it. Screenshots go to BUILD_DIR/screenshots/PROFILE.
#
#   run-e2e.sh PROFILE BUILD_DIR [gtest options]   (ctest passes both)
set -u
PROFILE=$1 BUILD=$2; shift 2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
# A display of its own: device tests then run side by side without taking each other's focus.
qk_start_xvfb || exit 1

dir="$BUILD/tapquit-e2e-$PROFILE"
shots="$BUILD/screenshots/$PROFILE"
mkdir -p "$shots"
unset WINEPREFIX
qk_device_create "$PROFILE" en "$dir" "$BUILD" fresh || exit 1
cp "$BUILD/tests/qk_task_helper.exe" "$dir/drive_c/windows/qktqhelper.exe" || exit 1
trap 'qk_device_stop "$dir"; qk_stop_xvfb' EXIT
qk_device_boot "$dir" 60 || exit 1
cd "$dir/drive_c" && QK_SHOT_DIR="$shots" WINEPREFIX=$dir "$QK_WINE" "$BUILD/tests/tapquit_e2e_test.exe" \
  --gtest_color=no "$@"
