#!/usr/bin/env bash
# The system tweaks end to end on one device profile: makes a private device of that profile from
# the build, puts the companion helper in place of Tapquit and Chargeline, adds to the browser's
# folders what the clean-up must spare (a link to \My Documents inside the cache folder, a link to
# one of its files in the cookies folder, a .keep file, an empty folder), boots the shell and runs
# quikora_tweaks_e2e_test.exe inside the device. Screenshots go to BUILD_DIR/screenshots/PROFILE.
#
#   run-tweaks-e2e.sh PROFILE BUILD_DIR [gtest options]   (ctest passes both)
set -u
PROFILE=$1 BUILD=$2; shift 2
QK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_e2e_make "$PROFILE" "$BUILD" "$BUILD/quikora-tweaks-e2e-$PROFILE" || exit 1
dir=$QK_E2E_DIR
helper="$BUILD/tests/qk_companion_helper.exe"
app="$dir/drive_c/Program Files/Quikora"
for f in Tapquit Chargeline; do cp "$helper" "$app/$f.exe" || exit 1; done

c="$dir/drive_c"
guest="$c/windows/Profiles/guest"
mkdir -p "$c/My Documents/Notes" "$guest/Temporary Internet Files/Content.IE5/EMPTY1" || exit 1
printf 'Dear owner\n' >"$c/My Documents/letter.txt"
printf 'milk\n' >"$c/My Documents/Notes/todo.txt"
: >"$guest/Temporary Internet Files/.keep"
printf 'ro\n' >"$guest/Temporary Internet Files/Content.IE5/readonly.dat"
printf 'open\n' >"$guest/Temporary Internet Files/Content.IE5/open.dat"
# Wine lists a symbolic link to a folder as a reparse point (a junction on the device's side), and a
# link to a file as a plain file.
ln -s "$c/My Documents" "$guest/Temporary Internet Files/docs-link" || exit 1
ln -s "$c/My Documents/letter.txt" "$guest/Cookies/letter-link.txt" || exit 1

qk_e2e_run "$BUILD/tests/quikora_tweaks_e2e_test.exe" "$@"
