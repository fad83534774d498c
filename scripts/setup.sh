#!/usr/bin/env bash
# Installs everything the suite needs on a Debian 12 machine: the cross compiler, Wine, the X
# server for headless runs, the web page's servers and the browser that tests it, GoogleTest
# sources, and libjpeg cross-built from Debian's own libjpeg-turbo source package into .deps/.
# Safe to run again: it only does what is missing.
#
# Usage: scripts/setup.sh        (sourced by test.sh and run.sh, or run on its own)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS="$ROOT/.deps"

# Packages the build, the tests and the device need. imagemagick remakes the skin; fonts-wine gives
# the device its Tahoma; x11vnc, websockify and novnc serve the device screen as a web page
# (./run.sh --web), and the test of that page opens it in chromium through chromium-driver; tini
# collects the processes that Wine leaves behind as they end (scripts/no-aslr.sh).
PACKAGES=(
  cmake make ninja-build
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  nasm dpkg-dev
  googletest
  wine64 fonts-wine
  xvfb xauth x11-utils
  python3
  tini
  imagemagick
  x11vnc websockify novnc
  chromium chromium-driver
)

say() { printf 'setup: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo -n "$@" || sudo "$@"
  else die "need root (or sudo) to run: $*"
  fi
}

# One dpkg-query for the whole list: a package it does not know is not printed at all.
missing_packages() {
  local installed
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null | awk '/ install ok installed$/ {print $1}')
  installed=" ${installed//$'\n'/ } "
  local p
  for p in "$@"; do
    [[ $installed == *" $p "* ]] || echo "$p"
  done
}

APT_UPDATED=0
apt_update_once() {
  if [ "$APT_UPDATED" = 0 ]; then
    as_root apt-get update -q >/dev/null || die "apt-get update failed"
    APT_UPDATED=1
  fi
}

install_packages() {
  local need
  need=$(missing_packages "$@")
  [ -z "$need" ] && return 0
  say "installing: $(echo $need)"
  apt_update_once
  # shellcheck disable=SC2086
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $need >/dev/null; then
    # Name the package that cannot be installed, one by one, so the message is useful.
    local p
    for p in $need; do
      as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$p" >/dev/null 2>&1 \
        || die "cannot install package '$p'"
    done
  fi
  need=$(missing_packages "$@")
  [ -z "$need" ] || die "packages still missing after install: $(echo $need)"
}

# apt-get source needs deb-src entries. When the machine has none, add one mirroring every
# configured Debian 'deb' entry (both the deb822 .sources files and one-line .list files).
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
    return 0
  fi
  local out
  out=$(mktemp)
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qi 'debian' "$f" || continue
    # Turn each 'Types: deb' stanza into 'Types: deb-src'.
    awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[ \t]*deb[[:space:]]/ && /debian/ { sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' "$f" >>"$out"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb[[:space:]].*debian' "$f" | sed 's/^deb[[:space:]]/deb-src /' >>"$out.list" || true
  done
  if [ -s "$out" ]; then as_root cp "$out" /etc/apt/sources.list.d/quikora-deb-src.sources; fi
  if [ -s "$out.list" ]; then as_root cp "$out.list" /etc/apt/sources.list.d/quikora-deb-src.list; fi
  rm -f "$out" "$out.list"
  [ -s /etc/apt/sources.list.d/quikora-deb-src.sources ] || [ -s /etc/apt/sources.list.d/quikora-deb-src.list ] \
    || die "no Debian apt source found to derive a deb-src entry from"
  say "added deb-src entries for the configured Debian suites"
  APT_UPDATED=0
  apt_update_once
}

# libjpeg (6b API) with SIMD, static, for x86-64 Windows. Built into a scratch folder and moved
# into place only when complete, so an interrupted build is never mistaken for a good one.
LIBJPEG_PREFIX="$DEPS/libjpeg"
build_libjpeg() {
  if [ -f "$LIBJPEG_PREFIX/.complete" ]; then return 0; fi
  ensure_deb_src
  local work="$DEPS/build-libjpeg.$$"
  rm -rf "$work" "$LIBJPEG_PREFIX"
  mkdir -p "$work"
  say "fetching Debian's libjpeg-turbo source package"
  (cd "$work" && apt-get source -q --download-only libjpeg-turbo >/dev/null 2>&1 || apt-get source -q libjpeg-turbo >/dev/null) \
    || die "apt-get source libjpeg-turbo failed"
  if [ ! -d "$(ls -d "$work"/libjpeg-turbo-*/ 2>/dev/null | head -n1)" ]; then
    (cd "$work" && dpkg-source -x --no-check ./*.dsc >/dev/null) || die "cannot unpack libjpeg-turbo source"
  fi
  local src
  src=$(ls -d "$work"/libjpeg-turbo-*/ | head -n1)
  say "cross-building libjpeg from $(basename "$src")"
  cmake -S "$src" -B "$work/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$work/prefix" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF \
      -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
      -DCMAKE_ASM_NASM_COMPILER=nasm >"$work/configure.log" 2>&1 \
    || { tail -n 30 "$work/configure.log" >&2; die "libjpeg configure failed"; }
  cmake --build "$work/build" --target jpeg-static >"$work/build.log" 2>&1 \
    || { tail -n 30 "$work/build.log" >&2; die "libjpeg build failed"; }
  mkdir -p "$work/prefix/lib" "$work/prefix/include"
  cp "$work/build/libjpeg.a" "$work/prefix/lib/"
  cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$work/build/jconfig.h" "$work/prefix/include/"
  basename "$src" >"$work/prefix/.complete"
  mv "$work/prefix" "$LIBJPEG_PREFIX"
  rm -rf "$work"
  say "libjpeg ready in .deps/libjpeg"
}

main() {
  [ -r /etc/debian_version ] || say "warning: not a Debian machine; package names may not match"
  install_packages "${PACKAGES[@]}"
  [ -x /usr/lib/wine/wine64 ] || die "package 'wine64' is installed but /usr/lib/wine/wine64 is missing"
  [ -f /usr/src/googletest/CMakeLists.txt ] || die "package 'googletest' gave no /usr/src/googletest"
  mkdir -p "$DEPS"
  build_libjpeg
}

main "$@"
