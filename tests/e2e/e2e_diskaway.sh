#!/usr/bin/env bash
# A record disk that goes away and comes back, end to end: the real program under a virtual X
# display against the device simulator, driven only by mouse and keyboard events (xdotool).
# The record folder of the live window and of the backup program is the mount point of a loop ext4
# disk A. With both recording onto it (files of one minute), A is unmounted (lazily, as a disk
# pulled while files are open: their writes go on into the detached disk, never into the empty
# mount point); the backup program and the live recording's next file say that the record disk is
# not there, in the operation log and the live window, and the local search keeps the rows and
# says so. An empty disk mounted in A's place changes nothing: the search says the same and nothing
# is written into it. With A mounted back the search lists every row again, without a restart, and
# both programs record onto A by themselves.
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
disk_a_gone() { [ -z "$(losetup -j "$image" 2>/dev/null)" ]; }

disk_configure IPC-Disk
disk_record_both IPC-Disk

step "the local search lists them"
disk_open_local_search IPC-Disk
search_lists "$manual" "$client_rows"
search_lists "$timed" "$backup_rows"

step "disk A goes away while both programs record onto it"
umount -l "$records"
mountpoint -q "$records" && fail "the record folder is still a mount point"
away_at=$SECONDS
wait_for 20 "the backup program to log that the record disk is not there" \
  logged "Backup recording waits: the record disk of $records is not there now"
# The live recording's next file, at most a minute later, is not started in the empty mount
# point: the live window and the operation log say so.
live_waits="$(tr_key "Tip.The local recording of %1 waits: the record disk of %2 is not there now (not mounted, or another disk in its place). It goes on by itself once the disk is back.")"
live_waits="${live_waits#*%1}"
live_waits="${live_waits//%2/$records}"
# The live window's notice comes and goes by itself: watched together with the log.
hint_seen=""
live_said() {
  [ -n "$hint_seen" ] || { says "$live_waits" && hint_seen=1; } || true
  [ -n "$hint_seen" ] && logged "$live_waits"
}
wait_for 100 "the live window and the operation log to say the live recording waits for its disk" live_said
step "said $((SECONDS - away_at)) s after the unmount"
# What still holds the detached disk: open files of the programs (named for the failure).
holders() {
  local p
  for p in $app_pid $(kelvo_pids); do
    # Paths on a detached disk read from its own root: "/<file>".
    ls -l "/proc/$p/fd" 2>/dev/null | grep -E -- "-> /[^/]*$" | sed "s|^|$p: |"
    ls -l "/proc/$p/cwd" 2>/dev/null | sed "s|^|$p cwd: |"
  done
  return 0
}
poll_for 60 disk_a_gone || fail "the detached disk A is still held: $(holders)"
empty_here || fail "written into the empty mount point: $(ls -A "$records")"

# search_says_away <type>: the search keeps the rows and says the disk is not there; nothing listed.
search_says_away() {
  choose_type "$1"
  press_search
  wait_for 60 "the search to say the disk is not there" asks "$search_away"
  click_widget CInformation btnOk
  wait_gone CInformation
  [ "$(index_rows)" -eq "$kept" ] || fail "rows were deleted: $(index_rows) of $kept left"
  if shown CSeachResultsDialog; then fail "the results of the away disk are shown"; fi
}
# Both programs closed their files on the detached disk: their rows are in the index.
kept="$(index_rows)"
read -r client_rows backup_rows <<<"$(rows_by_program)"
step "search while disk A is away: $kept rows kept, the search says so"
search_says_away "$manual"
search_says_away "$timed"
empty_here || fail "written into the empty mount point: $(ls -A "$records")"

step "an empty disk B in A's place"
mount -t tmpfs -o size=3g tmpfs "$records" || fail "cannot mount the empty disk B"
search_says_away "$manual"
search_says_away "$timed"
# Both programs look at their folder every few seconds: nothing may come within a while.
something_in_b() { ! empty_here; }
if poll_for 6 something_in_b; then fail "written into the empty disk B: $(ls -A "$records")"; fi
umount "$records" || fail "disk B is held by a program"
empty_here || fail "written into the empty mount point: $(ls -A "$records")"

step "disk A mounted back: every row found, recording goes on by itself"
touch "$work/back.mark"
mount -o loop "$image" "$records" || fail "cannot mount disk A back"
search_lists "$manual" "$client_rows"
search_lists "$timed" "$backup_rows"
wait_for 30 "the backup program to log the disk back" logged "Backup recording goes on: the record disk of $records is back"
live_back="$(tr_key "Tip.The local recording of %1 goes on in a new file: the record disk of %2 is back (it was away from %3 to %4).")"
live_back="${live_back#*%1}"
live_back="${live_back%%%3*}"
live_back="${live_back//%2/$records}"
wait_for 30 "the live recording to log the disk back" logged "$live_back"
new_files() { find "$records" -maxdepth 1 -type f -newer "$work/back.mark" ! -name .lumora-folder | wc -l; }
two_new_files() { [ "$(new_files)" -ge 2 ]; }
wait_for 30 "new recordings of both programs on disk A" two_new_files
[ "$(index_rows)" -ge "$kept" ] || fail "rows were lost: $(index_rows) of $kept"
# Files caught mid-file by the unmount went on into the detached disk and closed there: their close
# could not look at them, and they have rows from what their recording knew. Only files started
# after the disk was back (still being written) may lack a row.
unindexed() {
  python3 - "$data/StoryageInfo.db" "$records" "$work/back.mark" "$1" <<'PY'
import os, sqlite3, sys
db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
rows = set()
for t in ("ManualRecord", "TimeRecord"):
    rows.update(p for (p,) in db.execute("SELECT filePath FROM %s" % t))
back = os.stat(sys.argv[3]).st_mtime
print(" ".join(sorted(f for f in os.listdir(sys.argv[2]) if f.endswith((".h264", ".avi"))
                  and os.path.join(sys.argv[2], f) not in rows
                  and (os.stat(os.path.join(sys.argv[2], f)).st_mtime < back) == (sys.argv[4] == "caught"))))
PY
}
step "on disk A without a row, being written now: $(unindexed new)"
caught="$(unindexed caught)"
[ -z "$caught" ] || fail "recordings written before the disk went away are not in the index: $caught"
step "passed"
