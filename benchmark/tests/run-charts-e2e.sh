#!/usr/bin/env bash
# The results pages and the snapshot end to end on one device profile: makes a private device of
# that profile from the build, boots its shell and runs benchmark_charts_e2e_test.exe inside it;
# then, on qvga, makes \My Documents refuse new files (as root: the immutable flag, since root
# ignores permission bits) for the read-only case and puts it back. On the other screens the run
# page's case of benchmark_e2e_test.exe follows on the same device (its fixture starts from its own
# log; the results pages are done by then). Screenshots go to BUILD_DIR/screenshots/PROFILE.
#
#   run-charts-e2e.sh PROFILE BUILD_DIR   (ctest passes both)
set -u
PROFILE=$1 BUILD=$2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_start_xvfb || exit 1

dir="$BUILD/benchmark-charts-e2e-$PROFILE"
shots="$BUILD/screenshots/$PROFILE"
docs="$dir/drive_c/My Documents"
mkdir -p "$shots"
unset WINEPREFIX
qk_device_create "$PROFILE" en "$dir" "$BUILD" fresh || exit 1
release() {
  chattr -i "$docs" 2>/dev/null
  chmod u+w "$docs" 2>/dev/null
  qk_device_stop "$dir"
  qk_stop_xvfb
}
trap release EXIT
qk_device_boot "$dir" 60 || exit 1
run_exe() { local exe=$1; shift; (cd "$dir/drive_c" && QK_SHOT_DIR="$shots" WINEPREFIX=$dir "$QK_WINE" \
  "$BUILD/tests/$exe" --gtest_color=no "$@"); }
run() { run_exe benchmark_charts_e2e_test.exe "$@"; }

if [ "$PROFILE" != qvga ]; then
  # The pages on this screen; the run, the snapshots and the read-only folder once, on qvga.
  run --gtest_filter='ResultsPages.HandWritten*:ResultsPages.Compare*:ResultsPages.LowScores*'
  status=$?
  run_exe benchmark_e2e_test.exe --gtest_filter=Benchmark.RunPageOnThisScreen || status=1
  exit $status
fi
run --gtest_filter='ResultsPages.*'
status=$?
if [ "$(id -u)" = 0 ]; then chattr +i "$docs"; else chmod a-w "$docs"; fi || exit 1
QK_DOCUMENTS_READONLY=1 run --gtest_filter='ReadOnlyDocuments.*' || status=1
exit $status
