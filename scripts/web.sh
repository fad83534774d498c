# Sourced by run.sh for --web: serves the screen of a running device as a web page on the loopback
# address. x11vnc shows only the device screen (its rectangle of the square Wine desktop, followed
# through a turn) on a port of its choosing on 127.0.0.1; websockify serves the page and noVNC's
# client (Debian's novnc) on 127.0.0.1:PORT and carries the page's WebSocket to x11vnc.
#
#   qk_web_start DEVICE_DIR PORT TITLE   start both servers (DISPLAY is the device's); sets QK_WEB_URL
#   qk_web_follow                        loop: keep the served rectangle on the device screen
#   qk_web_stop                          end both servers and the follower, remove the folder
#
# Nothing listens on another address: both bind 127.0.0.1 only (x11vnc's IPv6 listener is off:
# it would take every address), and websockify takes WebSocket connections only from pages of its
# own origin (http://127.0.0.1:PORT or http://localhost:PORT), so that a web site open in the same
# browser cannot drive the device.

QK_WEB_PAGE_DIR=${QK_ROOT:?}/scripts/web
# shellcheck source=scripts/test-env.sh
source "$QK_ROOT/scripts/test-env.sh"  # QK_PYTHON, qk_wait_until
QK_NOVNC_DIR=/usr/share/novnc

# True when nothing listens on 127.0.0.1:$1.
qk_web_port_free() {
  "$QK_PYTHON" - "$1" <<'PY'
import socket, sys
s = socket.socket()
try:
    s.connect(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(0)
sys.exit(1)
PY
}

# The device screen's rectangle on the X display, as WxH+X+Y: the Wine desktop window's place and
# the size of the shell's Today window, which covers the device screen in either orientation.
# $1 x $2 is the screen's size in one orientation (from the profile); fails when neither
# orientation is found.
qk_web_screen_rect() {
  local w=$1 h=$2
  xwininfo -root -tree 2>/dev/null | awk -v w="$w" -v h="$h" '
    / - Wine desktop": / { desk = $NF; next }
    /\("shell32\.exe" "shell32\.exe"\)/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) { split($i, g, /[x+]/); break }
      size = g[1] "x" g[2]
      if (size != w "x" h && size != h "x" w) next
      if (/"Desktop": / || found == "") found = size
    }
    END {
      if (found == "" || desk == "") exit 1
      sub(/^\+/, "", desk); split(desk, d, "+")
      printf "%s+%d+%d\n", found, d[1], d[2]
    }'
}

qk_web_start() {
  local dir=$1 port=$2 title=$3
  QK_WEB_W=$QK_DEV_WIDTH QK_WEB_H=$QK_DEV_HEIGHT
  if ! qk_web_port_free "$port"; then
    qk_log "run.sh: port $port on 127.0.0.1 is in use; choose another with --port N"
    return 1
  fi
  local f
  for f in x11vnc websockify xwininfo; do
    command -v "$f" >/dev/null || { qk_log "run.sh: $f is missing (scripts/setup.sh installs it)"; return 1; }
  done
  [ -f "$QK_NOVNC_DIR/core/rfb.js" ] || { qk_log "run.sh: noVNC is missing ($QK_NOVNC_DIR)"; return 1; }
  QK_WEB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qk-web.XXXXXX") || return 1
  chmod 700 "$QK_WEB_DIR"
  mkdir "$QK_WEB_DIR/www"
  cp "$QK_WEB_PAGE_DIR/index.html" "$QK_WEB_DIR/www/"
  ln -s "$QK_NOVNC_DIR/core" "$QK_WEB_DIR/www/core"
  ln -s "$QK_NOVNC_DIR/vendor" "$QK_WEB_DIR/www/vendor"

  if ! QK_WEB_RECT=$(qk_wait_until_output 20 qk_web_screen_rect "$QK_WEB_W" "$QK_WEB_H"); then
    qk_log "run.sh: the device screen was not found on the display"
    return 1
  fi
  # Every mouse button is the pen (a long touch, which noVNC sends as the right button, holds it
  # down); the host's clipboard is not shared; each server in a process group of its own, so that
  # stopping ends what it forked too. x11vnc takes the first free port from 5900 up and prints it
  # as PORT=N.
  setsid x11vnc -display "$DISPLAY" -auth "$XAUTHORITY" -localhost -no6 -forever -shared -nopw \
    -nosel -nobell -buttonmap 123-111 -desktop "$title" -clip "$QK_WEB_RECT" \
    >"$QK_WEB_DIR/x11vnc.port" 2>"$QK_WEB_DIR/x11vnc.log" </dev/null &
  QK_WEB_VNC_PID=$!
  if ! qk_wait_until 20 qk_web_vnc_up; then
    qk_log "run.sh: x11vnc did not start:"; tail -n 20 "$QK_WEB_DIR/x11vnc.log" >&2
    return 1
  fi
  setsid websockify --web "$QK_WEB_DIR/www" \
    --auth-plugin websockify.auth_plugins.ExpectOrigin \
    --auth-source "http://127.0.0.1:$port http://localhost:$port" \
    "127.0.0.1:$port" "127.0.0.1:$QK_WEB_VNC_PORT" >"$QK_WEB_DIR/websockify.log" 2>&1 </dev/null &
  QK_WEB_PROXY_PID=$!
  if ! qk_wait_until 20 qk_web_proxy_up "$port"; then
    qk_log "run.sh: websockify did not start on 127.0.0.1:$port:"; tail -n 20 "$QK_WEB_DIR/websockify.log" >&2
    return 1
  fi
  QK_WEB_URL="http://127.0.0.1:$port/"
}

# Prints the output of the command in the remaining arguments once it succeeds, within $1 seconds.
qk_wait_until_output() {
  local limit=$1; shift
  local end=$((SECONDS + limit)) out
  while :; do
    if out=$("$@"); then printf '%s\n' "$out"; return 0; fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

qk_web_vnc_up() {
  kill -0 "$QK_WEB_VNC_PID" 2>/dev/null || return 2
  QK_WEB_VNC_PORT=$(sed -n 's/^PORT=\([0-9][0-9]*\)$/\1/p' "$QK_WEB_DIR/x11vnc.port")
  [ -n "$QK_WEB_VNC_PORT" ]
}

qk_web_proxy_up() {
  kill -0 "$QK_WEB_PROXY_PID" 2>/dev/null || return 2
  ! qk_web_port_free "$1"
}

# Keeps x11vnc's rectangle on the device screen: after a turn the Today window takes the new size
# within a moment, and the page follows (noVNC takes the new size from the server).
# Run it in the background: a TERM ends it between two looks, never with a look half done; it
# waits on a pipe of its own (a shell builtin), so that no sleep outlives it.
qk_web_follow() {
  local rect fd
  trap 'exit 0' TERM
  mkfifo "$QK_WEB_DIR/tick" && exec {fd}<>"$QK_WEB_DIR/tick" || return 1
  while kill -0 "$QK_WEB_VNC_PID" 2>/dev/null; do
    if rect=$(qk_web_screen_rect "$QK_WEB_W" "$QK_WEB_H") && [ "$rect" != "$QK_WEB_RECT" ]; then
      if x11vnc -display "$DISPLAY" -auth "$XAUTHORITY" -R "clip:$rect" >/dev/null 2>&1; then
        QK_WEB_RECT=$rect
      fi
    fi
    read -r -t 0.5 -u "$fd" || true
  done
}

# Ends a process group started with setsid and waits for its leader.
qk_web_end_group() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM -- "-$pid" 2>/dev/null || true
  local end=$((SECONDS + 5))
  while kill -0 -- "-$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 0
}

qk_web_stop() {
  # Each step may fail (a server already gone) without stopping the rest, also under set -e.
  if [ -n "${QK_WEB_FOLLOW_PID:-}" ]; then
    kill "$QK_WEB_FOLLOW_PID" 2>/dev/null || true
    wait "$QK_WEB_FOLLOW_PID" 2>/dev/null || true
  fi
  qk_web_end_group "${QK_WEB_PROXY_PID:-}"
  qk_web_end_group "${QK_WEB_VNC_PID:-}"
  if [ -n "${QK_WEB_DIR:-}" ]; then rm -rf "$QK_WEB_DIR"; fi
  QK_WEB_FOLLOW_PID='' QK_WEB_PROXY_PID='' QK_WEB_VNC_PID='' QK_WEB_DIR=''
}
