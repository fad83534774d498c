#!/usr/bin/env bash
# The suite's timings, measured on emulated devices beside a peer where there is one (Wine's own
# taskmgr.exe in the same device, runs in turn). Not a test: the machines are shared and noisy,
# so every figure is a median and nothing is judged. Prints one table.
#
#   scripts/bench.sh [RUNS=5] [BUILD_DIR]
#
# RUNS starts of each program (in turn), RUNS paint runs of ten paints, RUNS runs of 15 s for each
# responsiveness row; Priowatch: 10 rounds over 50 programs with 10 in Settings.db, then 60 s idle,
# while Tapquit and Chargeline are measured idle over the same 60 s (a program that shows no
# window, as a stub that ends at once, is reported and skipped). Takes about 3 + 2.5 x RUNS minutes.
set -euo pipefail
RUNS=${1:-5}
QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${2:-${QK_BUILD_DIR:-$QK_ROOT/build}}
cmake --build "$BUILD" --target Quikora Priowatch Tapquit Chargeline quikora_e2e_test priowatch_bench \
  qk_task_helper qk_device >/dev/null
# shellcheck source=scripts/device.sh
source "$QK_ROOT/scripts/device.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qk-bench.XXXXXX")
dir=''
cleanup() { [ -n "$dir" ] && qk_device_stop "$dir"; qk_stop_xvfb; rm -rf "$work"; }
trap cleanup EXIT
qk_start_xvfb
unset WINEPREFIX
figures="$work/figures"
: >"$figures"

# Runs a program of the build inside the device; its "key value" lines go to the figures.
in_device() {
  (cd "$dir/drive_c" && WINEPREFIX=$dir QK_BIN_DIR="$BUILD/bin" QK_TEST_BIN_DIR="$BUILD/tests" \
    "$QK_WINE" "$@") | tee -a "$figures" >&2
}
driver() { in_device "$BUILD/tests/quikora_e2e_test.exe" --benchmark "$@"; }
device() {
  dir="$work/$1"
  qk_device_create "$1" en "$dir" "$BUILD" fresh >/dev/null 2>&1
  qk_device_boot "$dir" 60
}

device qvga
driver start "$RUNS"
for i in $(seq "$RUNS"); do
  driver unanswered 10 15
  driver unanswered 30 15
done
# Priowatch's passes and idle minute, with Tapquit and Chargeline idle beside it.
driver idle 60 &
idle=$!
in_device "$BUILD/tests/priowatch_bench.exe" 50 10 10 60
wait "$idle"
qk_device_stop "$dir"

device vga
driver paint "$RUNS"
qk_device_stop "$dir"
dir=''

# The table: the median of every key (a key measured once is its own median).
median() { awk -v k="$1" '$1 == k && $2 != "none" {print $2}' "$figures" | sort -g |
  awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2fx\n", a / b}'; }
idle_of() {
  if grep -q "^idle.$1 none" "$figures"; then echo "no window (stub): skipped"; else echo "$(median "idle.$1") %"; fi
}
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

cores=$(nproc)
cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
echo
echo "Machine: $cores cores ($cpu), $("$QK_WINE" --version 2>/dev/null || echo Wine), $(date -u +%Y-%m-%d)."
echo "Medians of $RUNS runs; command: scripts/bench.sh $RUNS"
echo
row what Quikora "peer: taskmgr.exe" ratio target
row --- --- --- --- ---
q=$(median start.quikora) t=$(median start.taskmgr)
row "start to visible window (qvga)" "$q ms" "$t ms" "$(ratio "$q" "$t")" "<= 1.0x"
for n in 10 30; do
  q=$(median "unanswered.quikora.$n") t=$(median "unanswered.taskmgr.$n")
  row "longest unanswered over 15 s, tasks page, $n programs" "$q ms" "$t ms" "$(ratio "$q" "$t")" "<= 50 ms"
done
row "one full-page paint (480x640)" "$(median paint.quikora) ms" - - "<= 3 ms"
row "Priowatch pass, 50 programs, 10 in Settings.db, 10 levels set" "$(median pass.changes) ms" - - "<= 20 ms"
row "Priowatch pass, the same with nothing to change" "$(median pass.nochanges) ms" - - -
row "Priowatch idle over 60 s" "$(median idle.priowatch) %" - - "<= 0.1 %"
row "Tapquit idle over 60 s" "$(idle_of tapquit)" - - -
row "Chargeline idle over 60 s" "$(idle_of chargeline)" - - -
