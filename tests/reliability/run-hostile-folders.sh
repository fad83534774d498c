#!/usr/bin/env bash
# Makes the hostile tree that only the host can make (Unix symbolic links inside the test prefix's
# drive) and runs the hostile-folder tests over it. The tests add the ordinary files themselves.
#
#   run-hostile-folders.sh TEST_EXE
set -euo pipefail
exe=$1
QK_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
[ -n "${WINEPREFIX:-}" ] || { echo "run-hostile-folders: no test prefix; run through ./test.sh" >&2; exit 2; }
name=qk-hostile-$$
root="$WINEPREFIX/drive_c/$name"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/cache/sub" "$root/outside"
echo victim >"$root/outside/victim.txt"
echo keep >"$root/outside/keep.txt"
ln -s .. "$root/cache/loop"                       # the parent of the folder being cleaned
ln -s . "$root/cache/self"                        # the folder itself
ln -s ../.. "$root/cache/sub/up"                  # a loop through a subfolder
ln -s ../outside "$root/cache/elsewhere"          # a folder outside
ln -s ../outside/victim.txt "$root/cache/victim.txt"  # a file outside
QK_HOSTILE_ROOT="C:\\$name" GTEST_FILTER='HostileFolders.*' "$QK_ROOT/scripts/wine-run.sh" "$exe" --gtest_color=no
