#!/usr/bin/env bash
# Runs Quikora on the emulated device. Installs what is missing, builds, makes (or refreshes) the
# device, boots its shell and starts Quikora.
#
#   ./run.sh [--profile NAME] [--lang en|de|nl|cs|fr] [--shot FILE.png] [--fresh] [--web [--port N]]
#
# The profiles (device/profiles/NAME.conf) are listed below; qvga is the default.
# With a display the device screen shows in a window (the Wine virtual desktop; the device screen
# is its top-left part, the rest stays black so that the screen can rotate). Without one the
# device runs on a private Xvfb and a screenshot of the device screen is saved. --shot saves a
# screenshot after start-up and exits; otherwise the device runs until Ctrl-C. --web runs it on a
# private Xvfb and serves its screen as a web page on http://127.0.0.1:PORT/ (6080 unless --port
# says otherwise; loopback only: from another machine, an SSH tunnel). While it runs,
# drive it with: scripts/device.sh ctl [--profile P] [--lang L] -- battery 37 | rotate landscape |
# reset | shot /tmp/x.png | tap X Y | key F1 | windows
set -euo pipefail

QK_ROOT=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${QK_BUILD_DIR:-$QK_ROOT/build}
profile=qvga lang=en shot='' fresh='' web='' port=''

usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
  echo 'Profiles:' >&2
  # shellcheck source=scripts/device.sh
  (source "$QK_ROOT/scripts/device.sh" && qk_device_profile_list) >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --profile) [ $# -ge 2 ] || usage; profile=$2; shift 2 ;;
    --lang) [ $# -ge 2 ] || usage; lang=$2; shift 2 ;;
    --shot) [ $# -ge 2 ] || usage; shot=$2; shift 2 ;;
    --fresh) fresh=fresh; shift ;;
    --web) web=web; shift ;;
    --port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
    -h|--help) usage ;;
    *) echo "run.sh: unknown option '$1'" >&2; usage ;;
  esac
done
if [ -n "$shot" ]; then
  case $shot in /*) ;; *) shot="$PWD/$shot" ;; esac
  case $shot in *.png|*.PNG) ;; *) echo "run.sh: --shot needs a .png file name" >&2; exit 2 ;; esac
fi

if [ -n "$port" ]; then
  [ -n "$web" ] || { echo "run.sh: --port goes with --web" >&2; exit 2; }
  case $port in ''|*[!0-9]*) port=0 ;; esac
  if [ "$port" -lt 1024 ] || [ "$port" -gt 65535 ]; then
    echo "run.sh: --port needs a number from 1024 to 65535" >&2; exit 2
  fi
fi
[ -n "$web" ] && [ -n "$shot" ] && { echo "run.sh: --web and --shot do not go together" >&2; exit 2; }
port=${port:-6080}

"$QK_ROOT/scripts/setup.sh"
if [ -n "$web" ]; then
  # shellcheck source=scripts/web.sh
  source "$QK_ROOT/scripts/web.sh"
  # Said before the build and the boot, not after them.
  if ! qk_web_port_free "$port"; then
    echo "run.sh: port $port on 127.0.0.1 is in use; choose another with --port N" >&2; exit 1
  fi
fi

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$QK_ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$QK_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
# Everything, as test.sh builds it; should a program of the suite not build, the device still
# runs with what did.
if ! cmake --build "$BUILD" -- -k 0; then
  echo "run.sh: some targets did not build; continuing with what did" >&2
  cmake --build "$BUILD" --target qk_device
fi

# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
qk_device_load_profile "$profile"
qk_device_langid "$lang" >/dev/null || { echo "run.sh: no language '$lang' (en, de, nl, cs, fr)" >&2; exit 2; }
# QK_DEVICE_DIR puts the device elsewhere (the tests' own devices).
DEVICE=${QK_DEVICE_DIR:-$QK_ROOT/.device/$(qk_device_name "$profile" "$lang")}
qk_wine_template "$(qk_template_dir)" verify || exit 1
qk_device_create "$profile" "$lang" "$DEVICE" "$BUILD" "$fresh"

headless=0
if [ -z "${DISPLAY:-}" ] || [ -n "$shot" ] || [ -n "$web" ]; then
  # A screenshot run never needs a window on the user's screen, nor does the web page.
  headless=1
  qk_start_xvfb
fi
stop() {
  if [ -n "$web" ]; then qk_web_stop || true; fi
  qk_device_stop "$DEVICE"
  # Under set -e a failing step in there (a wait on the killed server) would end the clean-up early.
  if [ $headless = 1 ]; then qk_stop_xvfb || true; fi
  return 0
}
trap stop EXIT
trap 'exit 130' INT TERM

# A device left running by an earlier run is ended first: one shell per device.
qk_device_stop "$DEVICE"
qk_device_boot "$DEVICE"
echo "run.sh: device $profile ($lang) booted: $DEVICE" >&2
if started=$(qk_device_ctl "$DEVICE" start '\Program Files\Quikora\Quikora.exe'); then
  echo "run.sh: Quikora: $started" >&2
else
  echo "run.sh: Quikora could not be started (is it built?)" >&2
fi

if [ -n "$shot" ]; then
  mkdir -p "$(dirname "$shot")"
  qk_device_settled_shot "$DEVICE" "$shot"
  echo "run.sh: screenshot of the device screen: $shot"
  exit 0
fi
if [ -n "$web" ]; then
  qk_web_start "$DEVICE" "$port" "Quikora device ($profile, $lang)" || exit 1
  qk_web_follow &
  QK_WEB_FOLLOW_PID=$!
  echo "run.sh: the device screen is served at $QK_WEB_URL (this machine only; from another one:"
  echo "run.sh:   ssh -L $port:127.0.0.1:$port $(id -un)@$(hostname), then open $QK_WEB_URL there)"
elif [ $headless = 1 ]; then
  out="$DEVICE/screen.png"
  qk_device_settled_shot "$DEVICE" "$out"
  echo "run.sh: no display; the device runs on Xvfb. Screenshot of the device screen: $out"
fi
ctl="scripts/device.sh ctl --profile $profile --lang $lang --"
echo "run.sh: drive the device with: $ctl battery 37 | rotate landscape | reset | shot /tmp/x.png | windows" >&2
echo "run.sh: Ctrl-C ends the device." >&2
wait "$QK_DEVICE_SHELL_PID" || true
