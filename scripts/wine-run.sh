#!/usr/bin/env bash
# Runs one Windows executable under Wine in the test environment that test.sh prepared
# (scripts/test-env.sh). ctest uses it as the cross-compiling emulator, so a single test can also be
# run by hand after sourcing that environment.
set -u
if [ -z "${QK_TEST_ENV:-}" ]; then
  echo "wine-run: no test environment; run tests through ./test.sh (./test.sh -R NAME for one)" >&2
  exit 2
fi
exec /usr/lib/wine/wine64 "$@"
