#!/usr/bin/env bash
# Quikora end to end on one device profile: makes a private device of that profile from the build,
# boots its shell and runs quikora_e2e_test.exe inside it. Screenshots of the pages go to
# BUILD_DIR/screenshots/PROFILE.
#
#   run-e2e.sh PROFILE BUILD_DIR [gtest options]   (ctest passes both)
#
# QK_E2E_SUFFIX names a second device of the same profile, for a run beside this one.
set -u
PROFILE=$1 BUILD=$2; shift 2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
# A display of its own: device tests then run side by side without taking each other's focus.
qk_e2e_make "$PROFILE" "$BUILD" "$BUILD/quikora-e2e-$PROFILE${QK_E2E_SUFFIX:-}" || exit 1
qk_e2e_run "$BUILD/tests/quikora_e2e_test.exe" "$@"
