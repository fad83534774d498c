#!/usr/bin/env bash
# Remakes every picture of the user guide (docs/guide.md) in docs/images/ from the running
# emulated device: installs what is missing, builds, makes fresh qvga devices of its own (English,
# German, Dutch) in the build folder, drives the programs with taps and keys and saves screenshots.
#
#   scripts/shots.sh
#
# The devices live in BUILD/guide-shots (QK_BUILD_DIR, default build/) and are deleted at the end;
# the user's own devices in .device/ are never touched. The device screen runs on a private Xvfb.
set -euo pipefail

QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}
IMAGES=$QK_ROOT/docs/images
WORK=$BUILD/guide-shots
# The taskbar's height on the qvga screen: the programs' windows start below it.
TASKBAR=26
INSTALL='\Program Files\Quikora'

"$QK_ROOT/scripts/setup.sh"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$QK_ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QK_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
cmake --build "$BUILD"

# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"

DEVICE=''
finish() {
  [ -n "$DEVICE" ] && qk_device_stop "$DEVICE"
  qk_stop_xvfb
  rm -rf "$WORK"
}
trap finish EXIT
trap 'exit 130' INT TERM

say() { printf 'shots: %s\n' "$*" >&2; }
# On a failure the device screen of that moment and the programs' debug logs are kept beside the
# build, in FAILED, to show what went wrong.
FAILED=$BUILD/guide-shots-failed
die() {
  say "$*"
  if [ -n "$DEVICE" ]; then
    mkdir -p "$FAILED"
    qk_device_ctl "$DEVICE" shot "$FAILED/screen.png" >/dev/null 2>&1 || true
    cp "$DEVICE"/drive_c/QK.*.txt "$DEVICE/drive_c/windows/QKDevice.log" "$FAILED/" 2>/dev/null || true
    say "the screen at that moment and the debug logs: $FAILED"
  fi
  exit 1
}

# --- the device ----------------------------------------------------------------------------------

ctl() { qk_device_ctl "$DEVICE" "$@" >/dev/null; }

# Makes a fresh qvga device for language $1 and boots it; it becomes DEVICE.
boot_device() {
  local lang=$1
  DEVICE="$WORK/$(qk_device_name qvga "$lang")"
  qk_device_create qvga "$lang" "$DEVICE" "$BUILD" fresh
  qk_device_boot "$DEVICE"
  enable_debug_logs
}

# The suite's debug logs (\QK.*.txt on the device), kept should something fail.
enable_debug_logs() {
  qk_device_wine "$DEVICE" reg add 'HKLM\Software\Torvane\Quikora' /v EnableDebug /t REG_DWORD /d 1 /f \
    >/dev/null 2>&1 || say "the debug logs could not be switched on"
}

stop_device() {
  qk_device_stop "$DEVICE"
  rm -rf "$DEVICE"
  DEVICE=''
}

start() { ctl start "$@" || die "devicectl start $* failed"; }

# A tap or a key press through devicectl ("tap X Y [HOLD_MS]", "key NAME"). On a loaded machine
# an injection can fail now and then; it is tried again after a short pause (nothing tells when
# the input queue takes input again, so there is no condition to wait for).
input() {
  local try
  for try in 1 2 3; do
    ctl "$@" && return 0
    say "devicectl $* failed (try $try of 3)"
    sleep 0.2
  done
  die "devicectl $* failed"
}

tap() { input tap "$@"; }

# Taps at client coordinates of a program window that starts below the taskbar (Quikora's,
# Benchmark's): the tests' coordinates, turned into the device screen's.
tap_client() { tap "$1" $(($2 + TASKBAR)); }

key() { input key "$1"; }

wait_window() { ctl wait-window "$1" "${2:-}" "${3:-20}" || die "no window $1 ${2:-}"; }

# The device's top-level windows, one a line: class, title, process, rectangle, visible or hidden
# (devicectl writes Windows line ends).
windows() { qk_device_ctl "$DEVICE" windows | tr -d '\r'; }

# True when a visible top-level window has the title $1 (for windows whose class is made anew at
# every opening, such as the picker's).
window_titled() {
  windows | awk -F'\t' -v t="$1" '$2 == t && $5 == "visible" { found = 1 } END { exit !found }'
}

wait_window_titled() {
  qk_wait_until 20 window_titled "$1" || die "no window titled '$1'"
}

# True when no visible top-level window of class $1 is left.
window_gone() {
  windows | awk -F'\t' -v c="$1" '$1 == c && $5 == "visible" { found = 1 } END { exit found }'
}

wait_window_gone() { qk_wait_until 20 window_gone "$1" || die "window $1 still shown"; }

# --- screenshots ---------------------------------------------------------------------------------

SCREEN=''      # the last screenshot taken
screen_now() {
  SCREEN="$WORK/screen-$((++SHOT_COUNT)).png"
  ctl shot "$SCREEN"
}
SHOT_COUNT=0

# Waits until the screen has changed from what it showed before the last action ($1, a
# screenshot) and then holds still for two screenshots in a row: whatever the action started has
# been painted.
wait_painted() {
  local before=${1:-} previous='' changed=0 end=$((SECONDS + 20))
  [ -n "$before" ] || changed=1
  while [ $SECONDS -lt $end ]; do
    screen_now
    if [ $changed = 1 ] && [ -n "$previous" ] && cmp -s "$SCREEN" "$previous"; then return 0; fi
    if [ $changed = 0 ] && ! cmp -s "$SCREEN" "$before"; then changed=1; fi
    previous=$SCREEN
  done
  die "the screen did not settle${before:+ after a change}"
}

# Runs the action in the remaining arguments and waits until its result has been painted.
act() {
  screen_now
  local before=$SCREEN
  "$@"
  wait_painted "$before"
}

KEPT=0
# Saves the settled screen as docs/images/$1.png.
keep() {
  wait_painted
  cp "$SCREEN" "$IMAGES/$1.png"
  KEPT=$((KEPT + 1))
  say "$1.png"
}

# The taskbar of the last screenshot, three times as large, as docs/images/$1.png.
keep_taskbar() {
  convert "$SCREEN" -crop "240x${TASKBAR}+0+0" +repage -filter point -resize 300% "$IMAGES/$1.png"
  KEPT=$((KEPT + 1))
  say "$1.png"
}

# --- Quikora -------------------------------------------------------------------------------------

# The menu's lines are 40 pixels apart; five show at once.
menu_line() { tap_client 110 $(($1 * 40 + 20)); }
menu_down_arrow() { tap_client 230 150; }

# Presses the keys in order.
keys() {
  local k
  for k in "$@"; do key "$k"; done
}

# Opens the page of menu line $1 (0 tasks ... 5 benchmark), scrolling the menu first for the
# lines below the fifth.
open_page() {
  local line=$1
  if [ "$line" -ge 5 ]; then
    act menu_down_arrow
    line=4
  fi
  act menu_line "$line"
}

# The left soft key: back to the menu from a page.
back_to_menu() { act key F1; }

start_quikora() {
  start "$INSTALL\\Quikora.exe"
  wait_window QUIKORA Quikora
  # The first start also starts the battery meter: it belongs in every picture.
  wait_window CHARGELINE Chargeline
  wait_painted
}

# Leaves Quikora from its menu page (nothing changed that needs a reset, so nothing is asked).
leave_quikora() {
  key F1
  wait_window_gone QUIKORA
}

shot_menu() { keep "quikora-menu${1:+-$1}"; }

# The tasks page with the file explorer's priority raised one step (which puts it into the saved
# list), then the program picker from the Add button, cancelled.
shot_tasks_and_picker() {
  open_page 0
  # The focus starts on the first line: down to the file explorer, right twice to "+".
  act keys DOWN RIGHT RIGHT RETURN
  keep quikora-tasks
  # Up to the first line and on to Refresh, Left to Add.
  keys UP UP LEFT RETURN
  wait_window_titled 'Add Shortcut or Program'
  # The root opened, and down through \Program Files\Quikora to Benchmark.exe.
  act keys HOME RIGHT DOWN DOWN RIGHT
  act keys DOWN DOWN DOWN RIGHT
  act key DOWN
  keep quikora-picker
  act key F2  # Cancel
  back_to_menu
}

shot_page() {
  open_page "$1"
  keep "$2"
  back_to_menu
}

# The storage page, and its end (the last lines) reached with the Down key.
shot_storage() {
  open_page 3
  keep quikora-storage
  act keys DOWN DOWN DOWN DOWN DOWN DOWN
  keep quikora-storage-end
  back_to_menu
}

# The add-ons page, with the close button switched on (it then shows in every later picture).
shot_addons() {
  open_page 4
  tap_client 20 20
  wait_window CloseButton.main_wnd CB
  keep quikora-addons
  back_to_menu
}

# MENU (the right soft key), About.
shot_about() {
  key F2
  wait_window '#32768'
  act keys DOWN DOWN RETURN
  keep quikora-about
  back_to_menu
}

# The questions. "Restore defaults" asks first (No keeps every setting, but a reset is then asked
# about on leaving); the left soft key on the menu asks about the reset; No ends Quikora.
shot_questions() {
  start_quikora
  act keys DOWN DOWN DOWN DOWN DOWN DOWN RETURN
  wait_window '#32770' Quikora
  keep quikora-restore-question
  act key N
  key F1
  wait_window '#32770' Quikora
  keep quikora-restart-question
  key N
  wait_window_gone QUIKORA
}

# --- Tapquit and Chargeline ----------------------------------------------------------------------

# Tapquit's button: 20 pixels square at the taskbar's right end.
TAPQUIT_X=227 TAPQUIT_Y=13

# The close button in the taskbar (with the file explorer in front), its menu from a
# tap-and-hold, and its Switch to list, left through the list's Quikora line. (The menu takes
# taps only: keys go to the program in front.)
shot_tapquit() {
  start '\Windows\fexplore.exe'   # already running: comes forward
  wait_painted
  keep tapquit-button
  keep_taskbar tapquit-taskbar
  tap $TAPQUIT_X $TAPQUIT_Y 900
  wait_window '#32768'
  keep tapquit-menu
  act tap 170 161     # Switch to
  keep tapquit-switch-to
  act tap 50 217      # Quikora, the last line of the list
}

# The battery at 37 %: the bar is as long as the charge.
shot_chargeline() {
  act ctl battery 37
  keep chargeline-bar
  keep_taskbar chargeline-taskbar
}

# --- Benchmark -----------------------------------------------------------------------------------

RESULT_FILE=''
wait_run_end() { qk_wait_until 60 test -f "$RESULT_FILE" || die "the benchmark did not store its result"; }

# Quikora's benchmark page starts Benchmark: the run page once it has finished, the view page
# (View), its snapshot's message, and the compare page before and after Next.
shot_benchmark() {
  RESULT_FILE="$DEVICE/drive_c/Program Files/Quikora/benchmark.dat"
  start_quikora
  open_page 5
  menu_line 0           # Run the benchmark
  wait_window BENCHMARK Benchmark
  wait_run_end
  keep benchmark-run
  act tap_client 63 166  # View
  keep benchmark-view
  tap_client 28 16       # Snapshot
  wait_window '#32770' 'Snapshot saved'
  keep benchmark-snapshot
  key RETURN
  wait_window_gone '#32770'
  key F1
  wait_window_gone BENCHMARK
  menu_line 2           # Compare with other devices
  wait_window BENCHMARK Benchmark
  keep benchmark-compare
  act tap_client 68 16   # Next
  keep benchmark-compare-next
  key F1
  wait_window_gone BENCHMARK
  back_to_menu
  leave_quikora
}

# --- main ----------------------------------------------------------------------------------------

mkdir -p "$IMAGES" "$WORK"
rm -rf "$FAILED"
qk_wine_template "$(qk_template_dir)" verify
qk_start_xvfb

boot_device en
# Two of the device's own programs, so that the lists have something to show.
start '\Windows\fexplore.exe'
start '\Windows\ctlpnl.exe'
start_quikora
shot_menu
shot_tasks_and_picker
shot_page 1 quikora-memory
shot_page 2 quikora-display
shot_storage
shot_addons
shot_page 5 quikora-benchmark
shot_about
shot_tapquit
shot_chargeline
shot_benchmark
shot_questions
stop_device

for lang in de nl; do
  boot_device "$lang"
  start_quikora
  shot_menu "$lang"
  stop_device
done
say "done: $KEPT pictures in $IMAGES"
