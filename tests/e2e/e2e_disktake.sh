#!/usr/bin/env bash
# A record disk replaced for good, end to end: the real program under a virtual X display against
# the device simulator, driven only by mouse and keyboard events (xdotool). The live window and the
# backup program record onto a loop ext4 disk A at the record folder. A is unmounted lazily (a disk
# pulled while files are open) and an empty disk B is mounted in its place: neither program records
# onto B unasked. The operator opens the settings and presses Save with nothing changed: the dialog
# asks whether the disk now at the record folder is its record disk and stays open until the
# answer; after OK it closes, and both programs record onto B (each holds a file open on it).
# Needs root for the mounts: skipped with words (exit 77) without it or when the machine refuses a
# loop disk or a tmpfs.
# Environment: LUMORA_DIST, E2E_SETUP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
disk_need_root
e2e_enter_display "${BASH_SOURCE[0]}"

records="$work/records"
image="$work/diskA.img"
mkdir -p "$records"
trap disk_finish EXIT

if ! disk_make "$image" || ! mount -o loop "$image" "$records" 2>/dev/null; then
  echo "skipped: this machine does not mount a loop disk"
  exit 77
fi

disk_configure IPC-Take
disk_record_both IPC-Take

step "disk A goes away while both programs record onto it; an empty disk B in its place"
umount -l "$records"
mount -t tmpfs -o size=3g tmpfs "$records" || fail "cannot mount the empty disk B"
wait_for 90 "the backup program to log that the record disk is not there" \
  logged "Backup recording waits: the record disk of $records is not there now"
live_waits="$(tr_key "Tip.The local recording of %1 waits: the record disk of %2 is not there now (not mounted, or another disk in its place). It goes on by itself once the disk is back.")"
live_waits="${live_waits#*%1}"
live_waits="${live_waits//%2/$records}"
wait_for 100 "the operation log to say the live recording waits for its disk" logged "$live_waits"
empty_here || fail "written into the empty disk B unasked: $(ls -A "$records")"

step "Save in the settings asks about the disk now there before it closes"
open_settings
click_widget CSystemConfig btnSave
question="$(tr_key "Main.The disk that held the recordings of %1 is not there. Record onto the disk now at %1? The recordings of the other disk stay in the index and are found again when it is back.")"
question="${question//%1/$records}"
wait_for 30 "the question about the disk now at $records" asks "$question"
shown CSystemConfig || fail "the settings dialog closed before its question was answered"
click_widget CInformation btnOk
wait_gone CInformation
wait_gone CSystemConfig
[ -n "$(ls -A "$records")" ] || fail "no mark was left on disk B"

step "both programs record onto disk B"
# open_on_b <pid>: a file under the record folder that the process holds open (on B: a file on the
# detached disk A reads from its own root).
open_on_b() { ls -l "/proc/$1/fd" 2>/dev/null | grep -F -- "-> $records/" | grep -v -F .lumora-folder | grep -q .; }
client_on_b() { open_on_b "$app_pid"; }
backup_on_b() {
  local p
  for p in $(kelvo_pids); do open_on_b "$p" && return 0; done
  return 1
}
wait_for 150 "the live recording's next file on disk B" client_on_b
wait_for 150 "the backup program's next file on disk B" backup_on_b
find "$records" -maxdepth 1 -type f -print
step "passed"
