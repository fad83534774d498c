#!/usr/bin/env bash
# The emulated device: a Wine prefix under .device/<profile>[-<lang>] whose registry and drive C:
# are the device's, with the device shell (\Windows\shell32.exe), the control tool, the stand-ins
# for the device's own programs and the suite installed in \Program Files\Quikora.
#
#   scripts/device.sh create [--profile P] [--lang L] [--fresh] [--build DIR] [--dir DIR]
#                               make the device, or refresh the installed programs of one that exists
#   scripts/device.sh boot   [...]      start the shell (needs DISPLAY) and wait until it has booted
#   scripts/device.sh ctl    [...] -- ARGS   run devicectl in the device (e.g. -- battery 37)
#   scripts/device.sh stop   [...]      end every process of the device
#
# Profiles are device/profiles/<name>.conf (qvga, vga, landscape, smartphone, smartphone-176; see
# qk_device_profiles); languages en, de, nl, cs, fr. The file is also sourced by run.sh and the device tests for its qk_device_* functions.

QK_ROOT=${QK_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=scripts/test-env.sh
source "$QK_ROOT/scripts/test-env.sh"

# Bump when what a new device holds changes, so that old devices are made again.
QK_DEVICE_RECIPE=4
QK_DEVICE_SERVICES_OFF="Eventlog NDIS nsiproxy PlugPlay"
QK_DEVICE_DESKTOP=QuikoraDevice

# LANGID of a language code; fails for codes the device does not offer.
qk_device_langid() {
  case $1 in
    en) echo 0409 ;; de) echo 0407 ;; nl) echo 0413 ;; cs) echo 0405 ;; fr) echo 040C ;;
    *) return 1 ;;
  esac
}

qk_device_name() {
  local profile=$1 lang=$2
  if [ "$lang" = en ]; then echo "$profile"; else echo "$profile-$lang"; fi
}

# The profiles' names, one a line.
qk_device_profiles() {
  local f
  for f in "$QK_ROOT"/device/profiles/*.conf; do
    f=${f##*/}; echo "${f%.conf}"
  done
}

# One line per profile: name, screen size, edition, memory (for run.sh --help).
qk_device_profile_list() {
  local p edition
  for p in $(qk_device_profiles); do
    ( qk_device_load_profile "$p" 2>/dev/null || exit 0
      edition='Pocket PC (touch screen)'
      [ "$QK_DEV_PLATFORM" = SmartPhone ] && edition='Smartphone (keys only)'
      printf '  %-15s %4sx%-4s %-25s %s MB RAM (%s MB of it the store)\n' "$p" "$QK_DEV_WIDTH" "$QK_DEV_HEIGHT" \
        "$edition" "$QK_DEV_RAM" "$QK_DEV_STORE" )
  done
}

# Reads device/profiles/$1.conf into QK_DEV_WIDTH, QK_DEV_HEIGHT, QK_DEV_PLATFORM, QK_DEV_OEM and
# the memory figures in MB: QK_DEV_RAM (all of it), QK_DEV_STORE (the object store's part of it),
# QK_DEV_RAM_SYSTEM and QK_DEV_STORE_SYSTEM (the system's use of program memory and of the store).
qk_device_load_profile() {
  local file="$QK_ROOT/device/profiles/$1.conf" key value
  case $1 in */*|'') file=/nonexistent ;; esac
  if [ ! -f "$file" ]; then
    qk_log "device: no profile '$1' (have: $(qk_device_profiles | tr '\n' ' '))"
    return 1
  fi
  QK_DEV_WIDTH='' QK_DEV_HEIGHT='' QK_DEV_PLATFORM='' QK_DEV_OEM=''
  QK_DEV_RAM='' QK_DEV_RAM_SYSTEM='' QK_DEV_STORE='' QK_DEV_STORE_SYSTEM=''
  while IFS='=' read -r key value; do
    case $key in
      width) QK_DEV_WIDTH=$value ;; height) QK_DEV_HEIGHT=$value ;;
      platform) QK_DEV_PLATFORM=$value ;; oem) QK_DEV_OEM=$value ;;
      ram) QK_DEV_RAM=$value ;; ram_system) QK_DEV_RAM_SYSTEM=$value ;;
      store) QK_DEV_STORE=$value ;; store_system) QK_DEV_STORE_SYSTEM=$value ;;
      ''|'#'*) ;;
      *) qk_log "device: $file: unknown setting '$key'"; return 1 ;;
    esac
  done <"$file"
  case "$QK_DEV_WIDTH:$QK_DEV_HEIGHT" in
    *[!0-9:]*|:*|*:) qk_log "device: $file needs numeric width and height"; return 1 ;;
  esac
  local m
  for m in "$QK_DEV_RAM" "$QK_DEV_RAM_SYSTEM" "$QK_DEV_STORE" "$QK_DEV_STORE_SYSTEM"; do
    case $m in
      ''|*[!0-9]*) qk_log "device: $file needs ram, ram_system, store and store_system in MB"; return 1 ;;
    esac
  done
  if [ "$QK_DEV_RAM" -lt 1 ] || [ "$QK_DEV_RAM" -gt 4095 ] || [ "$QK_DEV_STORE" -lt 1 ] || [ "$QK_DEV_STORE" -gt 4095 ] ||
     [ "$QK_DEV_STORE" -ge "$QK_DEV_RAM" ] || [ "$QK_DEV_RAM_SYSTEM" -ge $((QK_DEV_RAM - QK_DEV_STORE)) ] ||
     [ "$QK_DEV_STORE_SYSTEM" -ge "$QK_DEV_STORE" ]; then
    qk_log "device: $file: RAM of 1 to 4095 MB, the store a part of it, the system's shares below each part"; return 1
  fi
  case $QK_DEV_PLATFORM in
    PocketPC|SmartPhone) ;;
    *) qk_log "device: $file: platform must be PocketPC or SmartPhone"; return 1 ;;
  esac
}

# The device's registry: the device key, the suite's install path, and the device's own value of
# every setting the suite's tweaks read and write.
qk_device_registry() {
  local lang=$1
  local langid
  langid=$(qk_device_langid "$lang")
  local win='C:\\windows'
  # The DWORDs in hex, made without a subshell each.
  local width height battery glyph_cache ram_kb ram_system_kb store_kb store_system_kb
  printf -v battery '%08x' 100
  printf -v glyph_cache '%08x' 8192
  printf -v width '%08x' "$QK_DEV_WIDTH"
  printf -v height '%08x' "$QK_DEV_HEIGHT"
  printf -v ram_kb '%08x' $(((QK_DEV_RAM - QK_DEV_STORE) * 1024))
  printf -v ram_system_kb '%08x' $((QK_DEV_RAM_SYSTEM * 1024))
  printf -v store_kb '%08x' $((QK_DEV_STORE * 1024))
  printf -v store_system_kb '%08x' $((QK_DEV_STORE_SYSTEM * 1024))
  cat <<EOF
REGEDIT4

[HKEY_LOCAL_MACHINE\\Software\\QuikoraDevice]
"Platform"="$QK_DEV_PLATFORM"
"OemInfo"="$QK_DEV_OEM"
"Language"=dword:0000$langid
"ScreenWidth"=dword:$width
"ScreenHeight"=dword:$height
"BatteryPercent"=dword:$battery
"BatteryFlag"=dword:00000001
"ACLineStatus"=dword:00000000
"OwnerName"="Quikora Owner"
"BootCount"=dword:00000000
"ProgramMemoryKB"=dword:$ram_kb
"ProgramMemorySystemKB"=dword:$ram_system_kb
"StoreKB"=dword:$store_kb
"StoreSystemKB"=dword:$store_system_kb

[HKEY_LOCAL_MACHINE\\Software\\Torvane\\Quikora]
"InstallPath"="\\\\Program Files\\\\Quikora"

[HKEY_LOCAL_MACHINE\\SYSTEM\\GDI\\GLYPHCACHE]
"limit"=dword:$glyph_cache

[HKEY_LOCAL_MACHINE\\SYSTEM\\GWE]
"Animate"=dword:00000001

[HKEY_LOCAL_MACHINE\\System\\StorageManager\\FATFS]
"EnableCache"=dword:00000001
"CacheSize"=dword:00000000

[HKEY_LOCAL_MACHINE\\System\\StorageManager\\Filters\\fsreplxfilt]
"ReplStoreCacheSize"=dword:00000000

[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\Current Version\\Internet Settings\\5.0\\Cache\\Content]
"CacheLimit"=dword:00000000

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]
"Cache"="\\\\Windows\\\\Profiles\\\\guest\\\\Temporary Internet Files"
"History"="\\\\Windows\\\\Profiles\\\\guest\\\\History"
"Cookies"="\\\\Windows\\\\Profiles\\\\guest\\\\Cookies"

[HKEY_CLASSES_ROOT\\.cab]
@="cabfile"

[HKEY_CLASSES_ROOT\\cabfile\\Shell\\open\\command]
@="wceload.exe \\"%1\\""

[HKEY_LOCAL_MACHINE\\Comm\\AsyncMac1\\Parms]
"DisablePowerManagement"=dword:00000001

[HKEY_LOCAL_MACHINE\\Comm\\Irsir1\\Parms]
"DisablePowerManagement"=dword:00000001

[HKEY_LOCAL_MACHINE\\Comm\\PPTP1\\Parms]
"DisablePowerManagement"=dword:00000001

[HKEY_LOCAL_MACHINE\\Comm\\L2TP1\\Parms]
"DisablePowerManagement"=dword:00000001

[HKEY_CURRENT_USER\\Control Panel\\Colors]
"Background"="0 0 0"
EOF
  # Wine's services that the device has no use for and every boot would start: the event log, the
  # network's drivers and the plug and play service (test-env.sh keeps the USB and HID bus drivers
  # from loading). The drive letters' service (MountMgr) and COM's (RpcSs) stay.
  local s
  for s in $QK_DEVICE_SERVICES_OFF; do
    printf '\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\%s]\n"Start"=dword:00000004\n' "$s"
  done
  # The device's own programs answer to their bare names (ShellExecuteEx looks here first).
  local p
  for p in iexplore ctlpnl fexplore wceload; do
    printf '\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s.exe]\n' "$p"
    printf '@="%s\\\\%s.exe"\n"Path"="%s"\n' "$win" "$p" "$win"
  done
}

# A few files in the browser's folders, so that the clean-up has something to delete.
qk_device_browser_files() {
  local profiles="$1/drive_c/windows/Profiles/guest"
  mkdir -p "$profiles/Temporary Internet Files/Content.IE5/QK3F2A1B" "$profiles/History/History.IE5" "$profiles/Cookies"
  printf '<html><body>cached page</body></html>\n' >"$profiles/Temporary Internet Files/Content.IE5/QK3F2A1B/start[1].htm"
  printf 'GIF89a' >"$profiles/Temporary Internet Files/Content.IE5/QK3F2A1B/logo[1].gif"
  printf 'Client UrlCache MMF Ver 5.2\n' >"$profiles/Temporary Internet Files/Content.IE5/index.dat"
  printf 'Client UrlCache MMF Ver 5.2\n' >"$profiles/History/History.IE5/index.dat"
  printf 'visit=1\n' >"$profiles/History/History.IE5/home.url"
  printf 'session\nabc123\nquikora.example/\n' >"$profiles/Cookies/owner@quikora.example[1].txt"
  printf 'Client UrlCache MMF Ver 5.2\n' >"$profiles/Cookies/index.dat"
}

# Copies the programs into a device: the shell, the control tool and the stand-ins into \Windows,
# the suite (whatever of it the build and resources hold today) into \Program Files\Quikora.
qk_device_install() {
  local dir=$1 build=$2
  local c="$dir/drive_c" f
  local dev="$build/device" files=()
  for f in shell32 devicectl iexplore ctlpnl fexplore wceload; do
    if [ ! -f "$dev/$f.exe" ]; then qk_log "device: $dev/$f.exe is missing: build first"; return 1; fi
    files+=("$dev/$f.exe")
  done
  cp -t "$c/windows" "${files[@]}" || return 1
  # The suite: whatever of it the build and resources hold, in one copy (each process start is
  # dear on a loaded machine); the folders go whole, so that a refresh leaves none of the old.
  local dest="$c/Program Files/Quikora" res="$QK_ROOT/resources" folders=()
  [ -d "$dest" ] || mkdir -p "$dest" || return 1
  files=()
  for f in Quikora Priowatch Tapquit Chargeline Benchmark; do
    [ -f "$build/bin/$f.exe" ] && files+=("$build/bin/$f.exe")
  done
  for f in Images strings; do
    [ -d "$res/$f" ] && { files+=("$res/$f"); folders+=("$dest/$f"); }
  done
  for f in help.html benchmark/bmcompare.dat; do
    [ -f "$res/$f" ] && files+=("$res/$f")
  done
  [ ${#folders[@]} = 0 ] || rm -rf "${folders[@]}"
  [ ${#files[@]} = 0 ] || cp -r -t "$dest" "${files[@]}"
}

# Marks the root folder $2 of the device at $1 as a storage card through Wine ('devicectl
# mark-card'), for a file system that keeps no extended attributes: elsewhere reg-append.py sets
# the system attribute the way Wine keeps it (user.DOSATTRIB) while it writes the registry.
qk_device_mark_card() {
  local dir=$1 card=$2
  local rc=0
  qk_device_wine "$dir" 'C:\windows\devicectl.exe' mark-card "\\$card" || rc=1
  WINEPREFIX=$dir "$QK_WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$dir "$QK_WINESERVER" -w || true
  return $rc
}

# Runs a Windows program of the device with its prefix; the working directory is the device's
# drive, so that rooted device paths land there.
qk_device_wine() {
  local dir=$1; shift
  (cd "$dir/drive_c" && WINEPREFIX=$dir "$QK_WINE" "$@")
}

# Makes (or refreshes) the device at $3 for profile $1, language $2, from build dir $4.
# With $5 = fresh, an existing device is made again from the template.
qk_device_create() {
  local profile=$1 lang=$2 dir=$3 build=$4 fresh=${5:-}
  qk_device_load_profile "$profile" || return 1
  qk_device_langid "$lang" >/dev/null || { qk_log "device: no language '$lang' (en, de, nl, cs, fr)"; return 1; }
  qk_wine_version
  local marker="recipe=$QK_DEVICE_RECIPE profile=$profile lang=$lang wine=$QK_WINE_VERSION"
  if [ -z "$fresh" ] && [ -f "$dir/.qk-device" ] && [ "$(cat "$dir/.qk-device")" = "$marker" ]; then
    qk_device_install "$dir" "$build" || return 1
    qk_log "device: refreshed the programs of $dir"
    return 0
  fi
  local template
  template=$(qk_template_dir)
  qk_wine_template "$template" || return 1
  local tmp="$dir.tmp.$$"
  [ ! -e "$tmp" ] || rm -rf "$tmp"
  # The copy makes the folders above it too.
  qk_prefix_copy "$template" "$tmp" || { rm -rf "$tmp"; return 1; }
  local side=$QK_DEV_WIDTH
  [ "$QK_DEV_HEIGHT" -gt "$side" ] && side=$QK_DEV_HEIGHT
  local c="$tmp/drive_c"
  mkdir -p "$c/My Documents" "$c/Storage Card" "$c/windows/StartUp" "$c/Program Files/Quikora"
  qk_device_browser_files "$tmp"
  qk_device_install "$tmp" "$build" || { rm -rf "$tmp"; return 1; }

  # The registry goes straight into the prefix's files and the card's mark onto its folder, while
  # no wineserver runs for the new prefix: starting one only for that costs as much as a boot.
  local ok=1
  # The square desktop holds the device screen in both orientations (see device/README.md). The
  # text goes to reg-append.py through a pipe.
  # The storage card's mark comes in the same start (status 3: the file system keeps no such mark).
  # The template holds the fonts already.
  { qk_prefix_settings_reg "$QK_DEVICE_DESKTOP" "${side}x${side}"; qk_device_registry "$lang" | tail -n +2; } |
    "$QK_PYTHON" "$QK_ROOT/scripts/reg-append.py" "$tmp" /dev/stdin "$c/Storage Card"
  case $? in
    0) ;;
    3) qk_device_mark_card "$tmp" 'Storage Card' || ok=0 ;;
    *) ok=0 ;;
  esac
  if [ $ok = 0 ]; then
    qk_log "device: could not set up the device registry or storage card"
    rm -rf "$tmp"
    return 1
  fi
  echo "$marker" >"$tmp/.qk-device"
  # The old device goes behind the caller's back (qk_retire_dir): the new one's boot need not wait.
  qk_retire_dir "$dir" || { rm -rf "$tmp"; return 1; }
  mv -T "$tmp" "$dir" || return 1
  qk_log "device: made $dir ($profile, ${QK_DEV_WIDTH}x${QK_DEV_HEIGHT}, $lang)"
}

# Starts the shell in the device (DISPLAY must be set) and waits until it has run the startup
# folder. Sets QK_DEVICE_SHELL_PID (the wine process of the shell).
qk_device_boot() {
  local dir=$1 limit=${2:-60}
  local log="$dir/drive_c/windows/QKDevice.log" before='' end=$((SECONDS + limit)) rest
  export WINEPREFIX=$dir
  "$QK_WINESERVER" -p 2>/dev/null || true  # fails when one runs already
  printf 'DISPLAY=%s\nXAUTHORITY=%s\n' "${DISPLAY:-}" "${XAUTHORITY:-}" >"$dir/.qk-run"
  [ -f "$log" ] && { IFS= read -r -d '' before <"$log" || :; }
  # Its output (and Wine's) goes to a file: the shell outlives the command that boots it.
  (cd "$dir/drive_c" && exec "$QK_WINE" 'C:\windows\shell32.exe' >"$dir/shell.out" 2>&1 </dev/null) &
  QK_DEVICE_SHELL_PID=$!
  # The shell logs that it has booted once it has set Booted and BootCount, which 'devicectl
  # wait-boot' waits for: the line spares a Wine process for every boot. When the shell ends
  # instead (another shell runs the device already, or it failed), devicectl asks the device.
  qk_device_wait_log "$log" "${#before}" '] shell: booted (' "$end" "$QK_DEVICE_SHELL_PID" && return 0
  rest=$((end - SECONDS))
  [ "$rest" -gt 0 ] || rest=1  # devicectl takes 0 for its default of 60
  # devicectl itself is bounded too: a Wine that cannot start it must not hang the caller.
  if ! QK_CTL_TIMEOUT=$((rest + 30)) qk_device_ctl "$dir" wait-boot "$rest"; then
    qk_log "device: the shell did not boot within $limit s"
    qk_device_boot_report "$dir"
    return 1
  fi
}

# Waits until the text of file $1 after its first $2 characters holds $3 (status 0), until
# SECONDS reaches $4 or until process $5 has ended (status 1). The file is read by the shell
# itself and the pauses are reads with a time limit from a pipe that never brings anything, so
# the wait starts no process.
qk_device_wait_log() {
  local file=$1 skip=$2 needle=$3 end=$4 pid=$5 text fd rc=1
  exec {fd}<> <(:)
  while :; do
    text=''
    [ -f "$file" ] && { IFS= read -r -d '' text <"$file" || :; }
    case ${text:skip} in *"$needle"*) rc=0; break ;; esac
    kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -le "$end" ] || break
    read -r -t 0.05 -u "$fd" || :
  done
  exec {fd}<&-
  return $rc
}

# What a shell that did not boot was doing: whether it still runs, the last lines it logged (each
# boot step logs), Wine's own output and the windows of the device.
qk_device_boot_report() {
  local dir=$1
  if kill -0 "${QK_DEVICE_SHELL_PID:-0}" 2>/dev/null; then
    qk_log "device: the shell's process still runs (pid $QK_DEVICE_SHELL_PID)"
  else
    wait "${QK_DEVICE_SHELL_PID:-0}" 2>/dev/null
    qk_log "device: the shell's process ended (status $?)"
  fi
  qk_log "device: last lines of \\Windows\\QKDevice.log:"
  tail -n 15 "$dir/drive_c/windows/QKDevice.log" 2>/dev/null | sed 's/^/  /' >&2
  qk_log "device: last lines of Wine's output:"
  tail -n 15 "$dir/shell.out" 2>/dev/null | sed 's/^/  /' >&2
  qk_log "device: its windows:"
  QK_CTL_TIMEOUT=20 qk_device_ctl "$dir" windows 2>&1 | head -n 30 | sed 's/^/  /' >&2
}

# Runs devicectl in a device; uses the display the device was booted on. QK_CTL_TIMEOUT (seconds)
# bounds it where a device that may be stuck is asked.
qk_device_ctl() {
  local dir=$1; shift
  (
    if [ -f "$dir/.qk-run" ]; then
      # shellcheck disable=SC1091
      while IFS='=' read -r k v; do [ -n "$v" ] && export "$k=$v"; done <"$dir/.qk-run"
    fi
    cd "$dir/drive_c" && WINEPREFIX=$dir exec ${QK_CTL_TIMEOUT:+timeout "$QK_CTL_TIMEOUT"} "$QK_WINE" 'C:\windows\devicectl.exe' "$@"
  )
}

# Saves the device screen to $2 once it holds still: two screenshots in a row alike (the taskbar
# names the program in front a moment after it has started). At most about ten seconds.
qk_device_settled_shot() {
  local dir=$1 file=$2 previous end=$((SECONDS + 10))
  previous=$(mktemp "${TMPDIR:-/tmp}/qk-shot.XXXXXX.png") || return 1
  qk_device_ctl "$dir" shot "$previous" >/dev/null || { rm -f "$previous"; return 1; }
  while :; do
    qk_device_ctl "$dir" shot "$file" >/dev/null || break
    if cmp -s "$file" "$previous" || [ $SECONDS -ge $end ]; then rm -f "$previous"; return 0; fi
    cp "$file" "$previous"
  done
  rm -f "$previous"
  return 1
}

qk_device_stop() {
  local dir=$1
  WINEPREFIX=$dir "$QK_WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$dir "$QK_WINESERVER" -w 2>/dev/null || true
  rm -f "$dir/.qk-run"
}

# End-to-end runs in a private device. qk_e2e_make PROFILE BUILD_DIR DIR starts an X display of
# its own (so such runs go side by side) and makes a fresh device of PROFILE in DIR from the build;
# screenshots go to BUILD_DIR/screenshots/PROFILE. The caller may then put files into the device.
# qk_e2e_run TEST_EXE [options] boots it and runs the test program inside, on the device drive; the
# device and the display stop when the script ends.
qk_e2e_make() {
  local profile=$1 build=$2
  QK_E2E_DIR=$3
  QK_E2E_SHOTS="$build/screenshots/$profile"
  qk_start_xvfb || return 1
  # Set at once: a device that cannot be made must not leave its display running.
  trap 'qk_device_stop "$QK_E2E_DIR"; qk_stop_xvfb' EXIT
  mkdir -p "$QK_E2E_SHOTS"
  unset WINEPREFIX
  qk_device_create "$profile" en "$QK_E2E_DIR" "$build" fresh || return 1
}

qk_e2e_run() {
  local exe=$1; shift
  qk_device_boot "$QK_E2E_DIR" 60 || return 1
  (cd "$QK_E2E_DIR/drive_c" && QK_SHOT_DIR="$QK_E2E_SHOTS" WINEPREFIX=$QK_E2E_DIR "$QK_WINE" "$exe" \
    --gtest_color=no "$@")
}

# Command-line use.
qk_device_main() {
  local cmd=${1:-}; shift || true
  local profile=qvga lang=en fresh='' build=${QK_BUILD_DIR:-$QK_ROOT/build} dir=''
  while [ $# -gt 0 ]; do
    case $1 in
      --profile) profile=$2; shift 2 ;;
      --lang) lang=$2; shift 2 ;;
      --fresh) fresh=fresh; shift ;;
      --build) build=$2; shift 2 ;;
      --dir) dir=$2; shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  [ -n "$dir" ] || dir="$QK_ROOT/.device/$(qk_device_name "$profile" "$lang")"
  case $cmd in
    create) qk_wine_template "$(qk_template_dir)" verify && qk_device_create "$profile" "$lang" "$dir" "$build" "$fresh" ;;
    boot)
      [ -n "${DISPLAY:-}" ] || { qk_log "device: no DISPLAY (./run.sh starts Xvfb for you)"; return 1; }
      qk_device_boot "$dir" && qk_log "device: booted $dir" ;;
    ctl) qk_device_ctl "$dir" "$@" ;;
    stop) qk_device_stop "$dir" ;;
    *) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; return 2 ;;
  esac
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  # shellcheck source=scripts/no-aslr.sh
  source "$QK_ROOT/scripts/no-aslr.sh"
  qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
  qk_device_main "$@"
fi
