# shellcheck shell=bash
# Sourced by every script that starts Wine (test.sh, run.sh, the benches, shots.sh, device.sh on
# the command line, the fuzz round).
#
#   qk_exec_without_aslr SCRIPT [ARGS...]   runs SCRIPT again in place of this shell, with the
#                                           kernel's address space layout randomisation off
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
