# shellcheck shell=bash
# Sourced by every script that starts Wine (test.sh, run.sh, the benches, shots.sh, device.sh on
# the command line, the fuzz round).
#
#   qk_exec_without_aslr SCRIPT [ARGS...]   runs SCRIPT again in place of this shell, with the
#                                           kernel's address space layout randomisation off
#   qk_exec_with_reaper SCRIPT [ARGS...]    runs SCRIPT again under a reaper of its own (below)
#
# Wine's start of a process fails now and then ("wine: failed to map the shared user data:
# c0000018", status 1 and nothing else: about one start in two thousand on these machines) when the
# kernel's address space layout randomisation has put a mapping where Wine must place the shared
# user data. A script calls this first, with its own path and arguments, so that it and every Wine
# process it starts run without randomisation. QK_NO_ASLR says it is done (set for the children
# too, so a script started by another is not run again); where setarch cannot turn it off, the
# script goes on as it is.
qk_exec_without_aslr() {
  [ -z "${QK_NO_ASLR:-}" ] || return 0
  setarch "$(uname -m)" -R true 2>/dev/null || return 0
  export QK_NO_ASLR=1
  exec setarch "$(uname -m)" -R "${BASH:-bash}" "$@"
}

# Wine hands every process it starts to the nearest reaper (it forks twice), and a wineserver told
# to end (wineserver -k) ends only once each process of its prefix is gone; a process whose parent
# has not collected it yet still counts, and after half a second the wineserver gives up waiting.
# The machine's own reaper may leave such processes uncollected for minutes, so that every prefix's
# end took 0.5-0.8 s of waiting. tini (-s: a reaper for its descendants) collects them at once.
# QK_REAPER says it is done (set for the children too). Without tini the script goes on as it is.
qk_exec_with_reaper() {
  [ -z "${QK_REAPER:-}" ] || return 0
  command -v tini >/dev/null 2>&1 || return 0
  export QK_REAPER=1
  exec tini -s -- "${BASH:-bash}" "$@"
}
