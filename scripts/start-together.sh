#!/usr/bin/env bash
# Starts Windows programs at the same time in the test environment (each through wine-run.sh) and
# passes when every one of them ends with exit code 0. Used for programs whose start test is mostly
# a wait of their own (Tapquit and Chargeline give up after ten seconds without a taskbar), so the
# waits run side by side rather than one after another.
#
#   start-together.sh PROGRAM.exe...
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pids=()
for program in "$@"; do
  "$here/wine-run.sh" "$program" &
  pids+=("$!")
done
rc=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "start-together: $(basename "${@:$((i + 1)):1}") ended with exit code $status" >&2
    rc=1
  fi
done
exit $rc
