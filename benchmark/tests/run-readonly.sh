#!/usr/bin/env bash
# Runs the snapshot's storage tests on folders made on the host and named to the test as Wine
# paths: one that refuses new files (root ignores permission bits, so it gets the immutable flag
# instead), and, where the machine lets us mount one (as root), one on a 16 KB storage that fills
# up. Both are put back afterwards. Usage: run-readonly.sh TEST_EXE
set -eu
exe=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(mktemp -d /tmp/qk-readonly.XXXXXX)
full=$(mktemp -d /tmp/qk-full.XXXXXX)
release() {
  chattr -i "$folder" 2>/dev/null || true
  chmod u+w "$folder"
  rm -rf "$folder"
  umount "$full" 2>/dev/null || true
  rmdir "$full"
}
trap release EXIT
if [ "$(id -u)" = 0 ]; then chattr +i "$folder"; else chmod a-w "$folder"; fi
filter='SnapshotReadOnly.*'
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=16k tmpfs "$full" 2>/dev/null; then
  filter="$filter:SnapshotStorageFull.*"
else
  echo "run-readonly: no small storage can be mounted here; the full-storage case is left out" >&2
fi
QK_READONLY_FOLDER="Z:${folder//\//\\}" QK_FULL_FOLDER="Z:${full//\//\\}" "$here/scripts/wine-run.sh" "$exe" \
  --gtest_color=no --gtest_filter="$filter"
