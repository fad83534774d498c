#!/usr/bin/env bash
# Runs one Windows executable under Wine in the test environment that test.sh prepared
# (scripts/test-env.sh). ctest uses it as the cross-compiling emulator, so a single test can also be
# run by hand after sourcing that environment.
#
# The program's output goes through a file and is shown when the program ends: a Wine process it
# starts on the way (the prefix's services or desktop when they were not up yet) would otherwise
# inherit ctest's pipes and outlive the test, and ctest waits for its pipes to close.
set -u
if [ -z "${QK_TEST_ENV:-}" ]; then
  echo "wine-run: no test environment; run tests through ./test.sh (./test.sh -R NAME for one)" >&2
  exit 2
fi
# The test prefix boots beside the first tests (scripts/test-env.sh): wait until it has.
if [ -n "${QK_TEST_BOOT_LOCK:-}" ] && ! flock -s -w 120 "$QK_TEST_BOOT_LOCK" true; then
  echo "wine-run: the test prefix did not finish booting within 120 s" >&2
  exit 2
fi
out=$(mktemp "${TMPDIR:-/tmp}/qk-wine-run.XXXXXX") || exit 2
/usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null &
pid=$!
# Stopped from outside (ctest's time limit): what the program said so far is still shown.
trap 'kill "$pid" 2>/dev/null; cat "$out"; rm -f "$out"; exit 143' TERM INT
wait "$pid"
rc=$?
cat "$out"
rm -f "$out"
exit $rc
