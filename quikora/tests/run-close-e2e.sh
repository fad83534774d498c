#!/usr/bin/env bash
# Closing, add-on control and the program picker end to end on one device profile: makes a private
# device of that profile from the build, puts the companion helper in place of Tapquit, Chargeline
# and Benchmark (and as ordinary programs: \Windows\qkcloseapp.exe, \Windows\qkmemapp.exe, a program
# that asks before it closes (qkaskapp.exe), one that hangs (qkhungapp.exe) and the
# owner's \Program Files\Owner\explorer.exe), boots its shell and runs
# quikora_close_e2e_test.exe inside it. Screenshots go to BUILD_DIR/screenshots/PROFILE.
#
#   run-close-e2e.sh PROFILE BUILD_DIR [gtest options]   (ctest passes both)
set -u
PROFILE=$1 BUILD=$2; shift 2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
# A display of its own: device tests then run side by side without taking each other's focus.
qk_e2e_make "$PROFILE" "$BUILD" "$BUILD/quikora-close-e2e-$PROFILE" || exit 1
dir=$QK_E2E_DIR
helper="$BUILD/tests/qk_companion_helper.exe"
app="$dir/drive_c/Program Files/Quikora"
for f in Tapquit Chargeline Benchmark; do cp "$helper" "$app/$f.exe" || exit 1; done
for f in qkcloseapp qkdbline qkmemapp qkaskapp qkhungapp; do cp "$helper" "$dir/drive_c/windows/$f.exe" || exit 1; done
mkdir -p "$dir/drive_c/Program Files/Owner" && cp "$helper" "$dir/drive_c/Program Files/Owner/explorer.exe" || exit 1
qk_e2e_run "$BUILD/tests/quikora_close_e2e_test.exe" "$@"
