# Sourced by test.sh (and run.sh): the environment in which Windows programs run under Wine.
#
#   qk_wine_template DIR        make (once) a booted prefix at DIR, ready to copy (qk_prefix_copy)
#   qk_test_env_start PREFIX    fresh prefix copied from the template, private X display, a
#                               wineserver kept alive, the prefix booting in the background
#                               (wine-run.sh waits for it); undone by qk_test_env_stop (trap EXIT)
#
# Wine is told to stay quiet (WINEDEBUG=-all), never to start its debugger on a crash
# (winedbg.exe disabled: the crashing program ends with an error code), not to offer Mono or
# Gecko and not to run its menu builder, which would write launchers into the user's home and
# costs each prefix start half its time. Nothing here reads the caller's DISPLAY or ~/.wine.

QK_ROOT=${QK_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
QK_WINE=/usr/lib/wine/wine64
QK_WINESERVER=/usr/lib/wine/wineserver64
[ -x "$QK_WINESERVER" ] || QK_WINESERVER=/usr/lib/wine/wineserver
# Bump when the recipe below changes, so old templates are not reused.
QK_TEMPLATE_RECIPE=3

# Debian's python3 (scripts/setup.sh installs it; the scripts need only its standard library). A
# python3 found first on the PATH may be a version manager's shim, which costs about a second of CPU
# for every start (measured with pyenv's: 1.0 CPU-s against 0.08).
QK_PYTHON=/usr/bin/python3
[ -x "$QK_PYTHON" ] || QK_PYTHON=python3

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=d;winedbg.exe=d;winemenubuilder.exe=d"
export WINEARCH=win64

qk_log() { printf '%s\n' "$*" >&2; }

# Waits up to $1 seconds for the command in the remaining arguments to succeed (status 0). A
# status of 2 means it can never succeed: stop waiting at once.
qk_wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit)) rc
  while :; do
    "$@"; rc=$?
    [ $rc = 0 ] && return 0
    [ $rc = 2 ] && return 1
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Private X server with its own authority file. Sets DISPLAY and XAUTHORITY. Xvfb picks a free
# display number itself and tells us which (-displayfd) once it serves it, so runs that start at
# the same moment never meet on one number; the cookie is stored for any display number for the
# same reason. The number comes through a pipe: the read returns the moment Xvfb writes it (or
# fails at once when Xvfb ends without writing), with no polling. The pipe and the authority file
# share one private folder, which goes with the display.
# Nothing here draws with OpenGL (no Wine process of a device loads libGL), so the server goes
# without GLX: with it every start loads Mesa's software renderer and LLVM, half of Xvfb's start.
# -noreset: when its last client leaves (the device stopping) the server would start over and
# compile its keymap again just before it is stopped.
qk_start_xvfb() {
  QK_XVFB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qk-xdisplay.XXXXXX")
  QK_XAUTH="$QK_XVFB_DIR/Xauthority"
  mkfifo "$QK_XVFB_DIR/displayfd"
  local cookie='' display='' i
  # The authority file in Xau's own layout, written by the shell: family FamilyWild (0xffff: any
  # address and display number, both left empty), the name MIT-MAGIC-COOKIE-1 and 16 random bytes.
  for i in 1 2 3 4 5 6 7 8; do
    printf -v cookie '%s\\x%02x\\x%02x' "$cookie" $((SRANDOM & 255)) $((SRANDOM & 255))
  done
  printf "\\xff\\xff\\x00\\x00\\x00\\x00\\x00\\x12MIT-MAGIC-COOKIE-1\\x00\\x10$cookie" >"$QK_XAUTH"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -extension GLX -noreset -auth "$QK_XAUTH" \
    3>"$QK_XVFB_DIR/displayfd" >/dev/null 2>&1 &
  QK_XVFB_PID=$!
  read -r -t 20 display <"$QK_XVFB_DIR/displayfd" || true
  case $display in
    ''|*[!0-9]*) qk_log "Xvfb could not start"; qk_stop_xvfb; return 1 ;;
  esac
  export DISPLAY=":$display" XAUTHORITY="$QK_XAUTH"
}

qk_stop_xvfb() {
  if [ -n "${QK_XVFB_PID:-}" ]; then kill "$QK_XVFB_PID" 2>/dev/null; wait "$QK_XVFB_PID" 2>/dev/null; fi
  [ -n "${QK_XVFB_DIR:-}" ] && rm -rf "$QK_XVFB_DIR"
  QK_XVFB_PID=
}

# Settings every prefix of ours carries: no crash dialog, Tahoma from fonts-wine, and the default
# virtual desktop (name and size) so that a plain 'wine64 prog.exe' opens inside it.
qk_prefix_settings() {
  local prefix=$1 desktop=$2 size=$3
  local reg
  reg=$(mktemp "${TMPDIR:-/tmp}/qk-reg.XXXXXX")
  { qk_prefix_settings_reg "$desktop" "$size"; qk_prefix_no_usb_reg; qk_prefix_no_menu_builder_reg; } >"$reg"
  WINEPREFIX=$prefix "$QK_WINE" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
  local rc=$?
  rm -f "$reg"
  [ $rc = 0 ] || return 1
  qk_prefix_fonts "$prefix"
}

# The registry part of qk_prefix_settings, as REGEDIT4 text.
qk_prefix_settings_reg() {
  local desktop=$1 size=$2
  cat <<EOF
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="$desktop"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"$desktop"="$size"
EOF
}

# Wine's USB and HID buses (winebus.sys with its virtual mouse and keyboard, wineusb.sys with
# libusb) are root devices that the first driver host of every boot loads, whatever their
# services' Start says: a driver host more in each prefix, and one that ends late (libusb's
# thread lets no signal in, so the wineserver waits half a second before it kills it). No
# program here uses USB, HID or raw input, so the prefix forgets the two root devices (the
# devices they found stay listed as absent ones). Lines for regedit, after the REGEDIT4 header of
# qk_prefix_settings_reg.
qk_prefix_no_usb_reg() {
  local k
  for k in WINEBUS WINEUSB; do
    printf '\n[-HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\ROOT\\WINE\\%s]\n' "$k"
  done
}

# Every start of a prefix (wineboot --init, at its wineserver's first process) runs what the
# RunServices key lists, which is Wine's menu builder alone. WINEDLLOVERRIDES keeps it from
# loading, but its start still cost a Wine process each boot: the prefix forgets the entry. Lines
# for regedit, as qk_prefix_no_usb_reg.
qk_prefix_no_menu_builder_reg() {
  printf '\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices]\n"winemenubuilder"=-\n'
}

# Tahoma is the device's system font; Marlett holds the glyphs of the caption buttons (the close
# box), which Wine draws as the letter 'r' where the font is missing.
qk_prefix_fonts() {
  local f
  for f in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf /usr/share/wine/fonts/marlett.ttf; do
    [ -f "$f" ] && cp "$f" "$1/drive_c/windows/Fonts/"
  done
  return 0
}

# Boots a prefix once into DIR. Built beside DIR and renamed when complete, so an interrupted
# boot never leaves a prefix that looks ready. With a second argument 'verify', a template whose
# shared files differ from the list taken when it was made (see qk_prefix_copy) is made again.
qk_wine_template() {
  local dir=$1 verify=${2:-}
  if [ -f "$dir/.qk-ready" ]; then
    [ "$verify" = verify ] || return 0
    [ "$(qk_system_files "$dir")" = "$(cat "$dir/.qk-system-files" 2>/dev/null)" ] && return 0
    qk_log "the Wine prefix template's shared files have changed since it was made: making it again"
  fi
  local tmp="$dir.tmp.$$"
  rm -rf "$tmp"
  # A stale template is moved aside in one step, so that a run beside this one finds either the
  # old template whole or none.
  if [ -e "$dir" ]; then mv -T "$dir" "$dir.old.$$" && rm -rf "$dir.old.$$"; fi
  mkdir -p "$(dirname "$dir")"
  qk_log "booting a Wine prefix template (once)"
  local need_x=0
  if [ -z "${DISPLAY:-}" ]; then need_x=1; qk_start_xvfb || return 1; fi
  if ! WINEPREFIX=$tmp "$QK_WINE" wineboot -i >/dev/null 2>&1; then
    qk_log "wineboot failed"; rm -rf "$tmp"; [ $need_x = 1 ] && qk_stop_xvfb; return 1
  fi
  WINEPREFIX=$tmp "$QK_WINESERVER" -w
  if ! qk_prefix_settings "$tmp" Default 480x640; then
    qk_log "could not write the prefix settings"; rm -rf "$tmp"; [ $need_x = 1 ] && qk_stop_xvfb; return 1
  fi
  WINEPREFIX=$tmp "$QK_WINESERVER" -w
  [ $need_x = 1 ] && qk_stop_xvfb
  qk_system_files "$tmp" >"$tmp/.qk-system-files"
  "$QK_WINE" --version >"$tmp/.qk-ready"
  # Runs side by side may each have made one: the first in place wins and the others' copies go
  # (a plain mv onto an existing folder would move the copy inside it).
  if ! mv -T "$tmp" "$dir" 2>/dev/null; then
    rm -rf "$tmp"
    [ -f "$dir/.qk-ready" ] || { qk_log "could not put the Wine prefix template in place"; return 1; }
  fi
}

# The folders of C:\windows that hold only Wine's own files, which no program here writes: the
# system folder (630 MB of DLLs), the side-by-side assemblies (43 MB), the locale tables, the
# theme and the scanner sources. qk_prefix_copy hard-links them.
QK_PREFIX_SHARED_FOLDERS=(system32 winsxs globalization resources twain_64)

# Name, size and time of change of every file in a prefix's shared folders, one a line.
qk_system_files() {
  (cd "$1/drive_c/windows" && find "${QK_PREFIX_SHARED_FOLDERS[@]}" -type f -printf '%p %s %T@\n' | LC_ALL=C sort)
}

# Copies the prefix at $1 to $2. The shared folders (QK_PREFIX_SHARED_FOLDERS) are hard-linked
# rather than copied, so that the many devices of a test run share one copy in memory and on disk
# and making one writes a few MB instead of 66; the rest (registry, profiles, fonts, .ini files)
# is copied. test.sh checks the template's shared files against their list before every run. The
# template's own marks (.qk-ready, .qk-system-files) stay behind: a copy is no template.
qk_prefix_copy() {
  local from=$1 to=$2 f excludes=(--exclude=./.qk-ready --exclude=./.qk-system-files) shared=()
  for f in "${QK_PREFIX_SHARED_FOLDERS[@]}"; do
    excludes+=("--exclude=./drive_c/windows/$f")
    shared+=("$from/drive_c/windows/$f")
  done
  mkdir -p "$to" || return 1
  tar -C "$from" "${excludes[@]}" -cf - . | tar -C "$to" -xf - || return 1
  cp -al "${shared[@]}" "$to/drive_c/windows/"
}

# Sets QK_WINE_VERSION to what 'wine64 --version' says, once per shell (the template's name and a
# device's marker carry it; a caller that asks first spares its subshells the start).
qk_wine_version() {
  [ -n "${QK_WINE_VERSION:-}" ] || QK_WINE_VERSION=$("$QK_WINE" --version 2>/dev/null)
}

qk_template_dir() {
  qk_wine_version
  echo "$QK_ROOT/.deps/wine-template-${QK_WINE_VERSION//[^A-Za-z0-9.]/_}-r$QK_TEMPLATE_RECIPE"
}

# Puts the folder $1 out of the way in one step (renamed aside, so that its name is free at once)
# and deletes it, with any left aside by a run that was stopped, behind the caller's back:
# unlinking a prefix's thousands of files takes about half a second that nobody need wait for.
qk_retire_dir() {
  local dir=$1
  if [ -e "$dir" ]; then mv -T "$dir" "$dir.old.$$" || return 1; fi
  (rm -rf "$dir".old.* >/dev/null 2>&1 </dev/null &)
}

qk_test_env_start() {
  local prefix=$1
  local template
  template=$(qk_template_dir)
  qk_wine_template "$template" verify || return 1
  mkdir -p "$(dirname "$prefix")"
  # The last run's prefix goes; the copy is made while the display starts.
  qk_retire_dir "$prefix" || return 1
  qk_prefix_copy "$template" "$prefix" &
  local copy=$!
  qk_start_xvfb || { wait "$copy"; return 1; }
  wait "$copy" || { qk_log "could not copy the Wine prefix template to $prefix"; return 1; }
  export WINEPREFIX=$prefix
  "$QK_WINESERVER" -p
  # Start the prefix's services, its desktop and the COM service now, detached from our output:
  # started by the first test instead, they would inherit ctest's pipes and ctest would wait for
  # them to close. A window program that does nothing (rundll32 without arguments) brings all
  # three; a console one brings only the services.
  # The boot goes on beside the first tests, which make devices of their own and need none of it:
  # it holds the lock QK_TEST_BOOT_LOCK until it has ended, and wine-run.sh waits for that lock
  # before it starts a program in this prefix. Wine's processes are not given the lock's file.
  export QK_TEST_BOOT_LOCK="$prefix/.qk-boot.lock"
  local lock
  exec {lock}>"$QK_TEST_BOOT_LOCK" || return 1
  flock -x "$lock" || return 1
  ( "$QK_WINE" rundll32.exe >/dev/null 2>&1 </dev/null {lock}>&- ) &
  exec {lock}>&-
  export QK_TEST_ENV=1
}

qk_test_env_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then "$QK_WINESERVER" -k >/dev/null 2>&1; "$QK_WINESERVER" -w 2>/dev/null; fi
  qk_stop_xvfb
}
