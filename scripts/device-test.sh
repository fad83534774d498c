#!/usr/bin/env bash
# Runs one end-to-end test program inside a private device of one profile, made fresh from the
# build and booted on an X display of its own (so such runs go side by side). The device lives in
# BUILD_DIR/NAME-PROFILE; screenshots go to BUILD_DIR/screenshots/PROFILE (QK_SHOT_DIR).
#
#   device-test.sh PROFILE BUILD_DIR NAME TEST_EXE [test options]   (ctest passes them)
set -u
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_with_reaper "$0" "$@"  # done already when test.sh runs it (see there)
PROFILE=$1 BUILD=$2 NAME=$3 TEST_EXE=$4; shift 4
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_e2e_make "$PROFILE" "$BUILD" "$BUILD/$NAME-$PROFILE" || exit 1
qk_e2e_run "$TEST_EXE" "$@"
