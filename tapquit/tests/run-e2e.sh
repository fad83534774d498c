#!/usr/bin/env bash
# Tapquit end to end on one device profile: makes a private device of that profile from the build,
# puts the task helper in \Windows as qktqhelper.exe (the running programs) and the close helper as
# qkcloser.exe (programs that ask, show a box or hang), boots its shell and
# runs tapquit_e2e_test.exe inside it. Screenshots go to BUILD_DIR/screenshots/PROFILE.
#
#   run-e2e.sh PROFILE BUILD_DIR [gtest options]   (ctest passes both)
#
# QK_E2E_SUFFIX names a second device of the same profile, for a run beside this one.
set -u
PROFILE=$1 BUILD=$2; shift 2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_e2e_make "$PROFILE" "$BUILD" "$BUILD/tapquit-e2e-$PROFILE${QK_E2E_SUFFIX:-}" || exit 1
cp "$BUILD/tests/qk_task_helper.exe" "$QK_E2E_DIR/drive_c/windows/qktqhelper.exe" || exit 1
cp "$BUILD/tests/qk_close_helper.exe" "$QK_E2E_DIR/drive_c/windows/qkcloser.exe" || exit 1
qk_e2e_run "$BUILD/tests/tapquit_e2e_test.exe" "$@"
