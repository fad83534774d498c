#!/usr/bin/env bash
# The owner's day end to end on one device profile: makes a fresh private device of that profile
# from the build, puts the task helper in \Windows as the owner's programs (notes.exe, maps.exe,
# calendar.exe), boots its shell and runs owners_day_test.exe inside it. Screenshots go to
# BUILD_DIR/screenshots/PROFILE (day-*.png).
#
#   run-day.sh PROFILE BUILD_DIR [gtest options]   (ctest passes both)
set -u
PROFILE=$1 BUILD=$2; shift 2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_e2e_make "$PROFILE" "$BUILD" "$BUILD/owners-day-$PROFILE" || exit 1
for f in notes maps calendar; do
  cp "$BUILD/tests/qk_task_helper.exe" "$QK_E2E_DIR/drive_c/windows/$f.exe" || exit 1
done
qk_e2e_run "$BUILD/tests/owners_day_test.exe" "$@"
