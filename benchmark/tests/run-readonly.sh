#!/usr/bin/env bash
# Runs the snapshot's read-only test: a folder that refuses new files, made on the host (root
# ignores permission bits, so it gets the immutable flag instead), named to the test as a Wine path
# and put back afterwards. Usage: run-readonly.sh TEST_EXE
set -eu
exe=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(mktemp -d /tmp/qk-readonly.XXXXXX)
release() {
  chattr -i "$folder" 2>/dev/null || true
  chmod u+w "$folder"
  rm -rf "$folder"
}
trap release EXIT
if [ "$(id -u)" = 0 ]; then chattr +i "$folder"; else chmod a-w "$folder"; fi
QK_READONLY_FOLDER="Z:${folder//\//\\}" "$here/scripts/wine-run.sh" "$exe" --gtest_color=no \
  --gtest_filter='SnapshotReadOnly.*'
