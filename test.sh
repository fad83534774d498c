#!/usr/bin/env bash
# Builds the suite and runs every test under Wine. Installs what is missing first.
#
#   ./test.sh              everything
#   ./test.sh -R NAME      only the tests whose name matches NAME (any ctest option passes through,
#                          --repeat until-fail:N among them)
set -euo pipefail

QK_ROOT=$(cd "$(dirname "$0")" && pwd)

# Wine's start of a process fails now and then ("wine: failed to map the shared user data:
# c0000018", status 1 and nothing else: about one start in two thousand on these machines) when the
# kernel's address space layout randomisation has put a mapping where Wine must place the
# shared user data. The whole run, and every Wine process in it, starts without randomisation.
if [ -z "${QK_NO_ASLR:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  export QK_NO_ASLR=1
  exec setarch "$(uname -m)" -R "$0" "$@"
fi
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}

"$QK_ROOT/scripts/setup.sh"

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$QK_ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QK_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$BUILD" -- -k 0

# shellcheck source=scripts/test-env.sh
source "$QK_ROOT/scripts/test-env.sh"
trap qk_test_env_stop EXIT
qk_test_env_start "$BUILD/test-prefix"

set +e
# Every test runs once: a failure is shown, never retried away. A caller's --repeat passes
# through (./test.sh -R NAME --repeat until-fail:N shows whether a failure comes back).
ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -j "$(nproc)" "$@"
rc=$?
set -e
exit $rc
