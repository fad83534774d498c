#!/usr/bin/env bash
# Builds the suite and runs every test under Wine. Installs what is missing first.
#
#   ./test.sh              everything
#   ./test.sh -R NAME      only the tests whose name matches NAME (any ctest option passes through,
#                          --repeat until-fail:N among them)
set -euo pipefail

QK_ROOT=$(cd "$(dirname "$0")" && pwd)

# What is missing is installed first, once: the reaper below is among it.
if [ -z "${QK_SETUP_DONE:-}" ]; then
  "$QK_ROOT/scripts/setup.sh"
  export QK_SETUP_DONE=1
fi

# The whole run, and every Wine process in it, starts without address space layout randomisation.
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_with_reaper "$0" "$@"  # the prefixes' processes are collected at once (see there)
qk_exec_without_aslr "$0" "$@"
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$QK_ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QK_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$BUILD" -- -k 0

# shellcheck source=scripts/test-env.sh
source "$QK_ROOT/scripts/test-env.sh"
trap qk_test_env_stop EXIT
# The Wine version names the template and marks every device: asked once here, the tests' scripts
# take it from the environment instead of starting 'wine64 --version' each.
qk_wine_version
export QK_WINE_VERSION
qk_test_env_start "$BUILD/test-prefix"

set +e
# Every test runs once: a failure is shown, never retried away. A caller's --repeat passes
# through (./test.sh -R NAME --repeat until-fail:N shows whether a failure comes back).
ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -j "$(nproc)" "$@"
rc=$?
set -e
exit $rc
