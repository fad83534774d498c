#!/usr/bin/env bash
# The suite's timings, measured on emulated devices beside a peer where there is one (Wine's own
# taskmgr.exe in the same device, runs in turn) and beside the floor: a plain window program (the
# task helper) started the same way, and idle with a timer reading the foreground window every
# 500 ms (Tapquit's period) and every 5 s (Chargeline's). Not a test: the machines are shared and
# noisy, so every figure is a median and nothing is judged. Prints one table.
#
#   scripts/bench.sh [RUNS=5] [BUILD_DIR]
#
# RUNS starts of each program (in turn), RUNS paint runs of ten paints (Quikora's page and a plain
# window's fill in turn), RUNS runs of 15 s for each responsiveness row and RUNS presses of the tasks
# page's refresh button with 30 programs; Priowatch: 10 rounds over
# 50 programs with 10 in Settings.db, then 60 s idle, while Tapquit, Chargeline and the floor are
# measured idle over the same 60 s; Benchmark's snapshot of the 480x640 screen, RUNS times, beside
# ImageMagick's convert of the same screen. A step that fails is named in the table with its exit
# status and the last line it wrote, and the bench goes on. Takes about 4 + 2.5 x RUNS minutes.
set -uo pipefail
RUNS=${1:-5}
QK_ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/no-aslr.sh
source "$QK_ROOT/scripts/no-aslr.sh"
qk_exec_without_aslr "$0" "$@"  # Wine's starts fail now and then with it (see there)
BUILD=${2:-${QK_BUILD_DIR:-$QK_ROOT/build}}
cmake --build "$BUILD" --target Quikora Priowatch Tapquit Chargeline quikora_e2e_test priowatch_bench \
  qk_task_helper qk_device Benchmark benchmark_charts_e2e_test >/dev/null || { echo "bench: the build failed" >&2; exit 1; }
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

failures="$work/failures"
: >"$failures"

# Runs a program of the build inside the device; its "key value" lines go to the figures.
in_device() {
  (cd "$dir/drive_c" && WINEPREFIX=$dir QK_BIN_DIR="$BUILD/bin" QK_TEST_BIN_DIR="$BUILD/tests" \
    "$QK_WINE" "$@") | tee -a "$figures" >&2
}
driver() { in_device "$BUILD/tests/quikora_e2e_test.exe" --benchmark "$@"; }

# step NAME COMMAND...: runs the step with its error output kept; a failure is told at once and
# kept for the table (exit status and the step's last line of error output), and the bench goes on.
step() {
  local name=$1 log="$work/step.$BASHPID.log" rc
  shift
  # Into a file, not a pipe: a device booted by a step keeps the step's error output open.
  "$@" 2>"$log"
  rc=$?
  cat "$log" >&2
  if [ $rc -ne 0 ]; then
    local why
    why=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 | tr '|' '/' | cut -c1-120)
    printf '%s\texit %d%s\n' "$name" "$rc" "${why:+: $why}" >>"$failures"
    echo "bench: step '$name' failed (exit $rc)${why:+: $why}" >&2
  fi
  return 0
}
device() {
  dir="$work/$1"
  qk_device_create "$1" en "$dir" "$BUILD" fresh >/dev/null 2>&1 && qk_device_boot "$dir" 60
}

step "qvga device" device qvga
if ! grep -q '^qvga device' "$failures"; then
  step start driver start "$RUNS"
  for i in $(seq "$RUNS"); do
    step "unanswered 10 (round $i)" driver unanswered 10 15
    step "unanswered 30 (round $i)" driver unanswered 30 15
  done
  step "refresh 30" driver refresh 30 "$RUNS"
  # Priowatch's passes and idle minute, with Tapquit, Chargeline and the floor idle beside it.
  step idle driver idle 60 &
  idle=$!
  step priowatch in_device "$BUILD/tests/priowatch_bench.exe" 50 10 10 60
  wait "$idle"
  qk_device_stop "$dir"
fi

step "vga device" device vga
if ! grep -q '^vga device' "$failures"; then
  step paint driver paint "$RUNS"
  snapshot_win="Z:${work//\//\\}\\screen.bmp"
  step snapshot in_device "$BUILD/tests/benchmark_charts_e2e_test.exe" --benchmark "$RUNS" "$snapshot_win"
  qk_device_stop "$dir"
fi
dir=''
# ImageMagick's convert of the screen the snapshot took, BMP to JPEG quality 90, as a whole process.
convert_runs() {
  [ -x /usr/bin/convert ] || { echo "ImageMagick's convert is missing (scripts/setup.sh installs it)" >&2; return 2; }
  [ -s "$work/screen.bmp" ] || { echo "no screen from the snapshot step to convert" >&2; return 2; }
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f %e /usr/bin/convert "$work/screen.bmp" -quality 90 "$work/screen.jpg" 2>&1 >/dev/null | tail -n 1
  done | awk '{print "convert.snapshot", $1 * 1000}' >>"$figures"
}
step convert convert_runs

# The table: the median of every key (a key measured once is its own median). A figure that is
# missing says which step failed and why.
# (Wine's programs end their lines with CR LF.)
median() { tr -d '\r' <"$figures" | awk -v k="$1" '$1 == k && $2 != "none" {print $2}' | sort -g |
  awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2fx\n", a / b}'; }
# figure KEY UNIT STEP: the median with its unit, or why there is none.
figure() {
  local m why
  m=$(median "$1")
  if [ "$m" != "-" ]; then echo "$m $2"; return; fi
  why=$(awk -F'\t' -v s="$3" 'index($1, s) == 1 {print $1 ": " $2; exit}' "$failures")
  if [ -n "$why" ]; then echo "failed ($why)"
  elif tr -d '\r' <"$figures" | grep -q "^$1 none\$"; then echo "no window within the limit"
  else echo "not measured"; fi
}
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }
# The snapshot's median from its own line ("... median 58.3 ms ...").
awk '/^snapshot [0-9]+x[0-9]+,/ {for (i = 1; i < NF; ++i) if ($i == "median") print "snapshot.benchmark", $(i + 1)}' \
  "$figures" >>"$figures.snapshot" && cat "$figures.snapshot" >>"$figures"

cores=$(nproc)
cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
echo
echo "Machine: $cores cores ($cpu), $("$QK_WINE" --version 2>/dev/null || echo Wine), $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
echo "Medians of $RUNS runs; command: scripts/bench.sh $RUNS"
echo
row what ours beside "ratio" target
row --- --- --- --- ---
q=$(median start.quikora) t=$(median start.taskmgr) f=$(median start.floor)
row "start to visible window (qvga)" "$(figure start.quikora ms start)" "taskmgr $(figure start.taskmgr ms start); plain window $(figure start.floor ms start)" "$(ratio "$q" "$t") taskmgr; $(ratio "$q" "$f") plain" "<= 1.25x plain"
for n in 10 30; do
  q=$(median "unanswered.quikora.$n") t=$(median "unanswered.taskmgr.$n")
  row "longest unanswered over 15 s, tasks page, $n programs" "$(figure "unanswered.quikora.$n" ms "unanswered $n")" \
    "taskmgr $(figure "unanswered.taskmgr.$n" ms "unanswered $n")" "$(ratio "$q" "$t")" "<= 16 ms"
done
row "longest unanswered while the refresh button's read runs, 30 programs" \
  "$(figure refresh.unanswered.30 ms "refresh 30")" "the read itself, press to list: $(figure refresh.took.30 ms "refresh 30")" - "a few ms"
row "one full-page paint (480x640)" "$(figure paint.quikora ms paint)" "plain window filling the screen: $(figure paint.floor ms paint)" \
  "$(ratio "$(median paint.quikora)" "$(median paint.floor)")" "<= 3 ms"
row "Priowatch pass, 50 programs, 10 in Settings.db, 10 levels set" "$(figure pass.changes ms priowatch)" - - "<= 20 ms"
row "Priowatch pass, the same with nothing to change" "$(figure pass.nochanges ms priowatch)" - - -
row "Priowatch idle over 60 s" "$(figure idle.priowatch % priowatch)" - - "<= 0.1 %"
f5=$(median idle.floor500) f50=$(median idle.floor5000)
row "Tapquit idle over 60 s" "$(figure idle.tapquit % idle)" "plain window, 500 ms timer: $(figure idle.floor500 % idle)" \
  "$(ratio "$(median idle.tapquit)" "$f5")" "<= 2x"
row "Chargeline idle over 60 s" "$(figure idle.chargeline % idle)" "plain window, 5 s timer: $(figure idle.floor5000 % idle)" \
  "$(ratio "$(median idle.chargeline)" "$f50")" "<= 2x"
s=$(median snapshot.benchmark) c=$(median convert.snapshot)
row "Benchmark's snapshot of the 480x640 screen" "$(figure snapshot.benchmark ms snapshot)" "convert BMP to JPEG q90: $(figure convert.snapshot ms convert)" "$(ratio "$s" "$c")" -
if [ -s "$failures" ]; then
  echo
  echo "Steps that failed:"
  sed 's/\t/: /; s/^/- /' "$failures"
fi
