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
if [ "$(id -u)" != 0 ]; then
  echo "skipped: mounting the record disks needs root"
  exit 77
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

records="$work/records"
image="$work/diskA.img"
mkdir -p "$records"
unmount_all() {
  local n
  for n in 1 2 3; do
    mountpoint -q "$records" || break
    umount "$records" 2>/dev/null || umount -l "$records" 2>/dev/null || true
  done
}
finish() {
  local p
  for p in $app_pid $(kelvo_pids); do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  app_pid=""
  unmount_all
  e2e_cleanup
}
trap finish EXIT

# Disk A: sparse, larger than the one gigabyte both programs keep free.
truncate -s 3G "$image"
if ! mkfs.ext4 -q -F "$image" >/dev/null 2>&1 || ! mount -o loop "$image" "$records" 2>/dev/null; then
  echo "skipped: this machine does not mount a loop disk"
  exit 77
fi
disk_a_gone() { [ -z "$(losetup -j "$image" 2>/dev/null)" ]; }

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Disk\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-1D\"
          channels=\"1\" mainSize=\"352x288\" subSize=\"176x144\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>"
data="$dist/Organization"
e2e_set_config Storage HandleRecordPath "$records"
e2e_set_config Storage BackupRecordPath "$records"
e2e_set_config Storage HandlePackInterval 1
e2e_set_config Storage TimePackInterval 1
e2e_set_config Storage MiniLimitSpace 1
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# Rows of the recording index whose file is in the record folder.
index_rows() {
  python3 - "$data/StoryageInfo.db" "$records" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    n = 0
    for (t,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'"):
        cols = [c[1] for c in db.execute('PRAGMA table_info("%s")' % t.replace('"', '""'))]
        if "filePath" in cols:
            n += db.execute('SELECT COUNT(*) FROM "%s" WHERE filePath LIKE ?' % t.replace('"', '""'),
                            (sys.argv[2] + "/%",)).fetchone()[0]
    print(n)
except sqlite3.Error:
    print(0)
PY
}
# Rows entered by each program: "<live window's> <backup program's>" (manual and time records).
rows_by_program() {
  python3 - "$data/StoryageInfo.db" "$records" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    print(*(db.execute("SELECT COUNT(*) FROM %s WHERE filePath LIKE ?" % t,
                       (sys.argv[2] + "/%",)).fetchone()[0] for t in ("ManualRecord", "TimeRecord")))
except sqlite3.Error:
    print(0, 0)
PY
}
both_programs_indexed() { read -r c b <<<"$(rows_by_program)" && [ "$c" -ge 1 ] && [ "$b" -ge 1 ]; }
# The operation log's texts (both programs write there), one a line.
op_log() {
  python3 - "$data/ProcessInfo.db" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    for (t,) in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'operater%'"):
        for row in db.execute('SELECT * FROM "%s"' % t.replace('"', '""')):
            print(" | ".join(str(v) for v in row))
except sqlite3.Error:
    pass
PY
}
logged() { op_log | grep -qF "$1"; }
# Nothing at all in the record folder (the empty mount point, or disk B): no file, no mark.
empty_here() { [ -z "$(ls -A "$records")" ]; }
says() { dump probe && grep -qF "$1" "$dump"; }
asks() { dump probe && [ "$(ui text "$dump" CInformation labtext)" = "$1" ]; }
search_away="$(tr_key "PlayBack.The disk of %1 is not there now (not mounted, or another disk in its place): its recordings are not listed, and stay in the index until it is back.")"
search_away="${search_away//%1/$records}"

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget

step "play the channel in the live page and record it"
e2e_open_live_page
e2e_expand_device
double_click $tree_x $tree_first_channel_y
wait_for 90 "a coloured picture in the first cell" cell_colourful 0
e2e_record_window 0
live_recording() { find "$records" -maxdepth 1 -type f -newer "$work/record.mark" ! -name .lumora-folder -print | grep .; }
wait_for 30 "the live recording on disk A" live_recording
live_file="$(live_recording | head -n 1)"

step "plan the channel for the backup program all week and run it"
e2e_new_tab RecordPlan
wait_window FatherTabWidget
wait_for 60 "the record plan page" at FatherTabWidget btnRun
click_entry "Device Group"
xdotool key Right
wait_for 90 "the camera in the device tree" entry_shown "IPC-Disk"
click_entry "IPC-Disk"
xdotool key Right
wait_for 30 "channel 1 in the tree" entry_shown "IPC-Disk CH1"
xy="$(ui item "$dump" "IPC-Disk CH1")"
xdotool mousemove ${xy% *} ${xy#* } click --repeat 2 --delay 80 1
tile_shown() { dump probe && ui find "$dump" FatherTabWidget btnDelete >/dev/null; }
wait_for 30 "the channel tile" tile_shown
click_widget FatherTabWidget btnRecordPlan
wait_for 30 "the week editor" at FatherTabWidget tableSun
click_widget FatherTabWidget btnSetSun
wait_window CTimeSect
click_widget CTimeSect ckb11
click_widget CTimeSect m_copyall_checkbox
click_widget CTimeSect btnOk
wait_gone CTimeSect
click_widget FatherTabWidget btnSave
wait_window CInformation
click_widget CInformation btnOk
wait_gone CInformation
click_widget FatherTabWidget btnRun
one_kelvo() { [ "$(kelvo_pids | wc -l)" -eq 1 ]; }
wait_for 30 "the backup program" one_kelvo
backup_file() { find "$records" -maxdepth 1 -type f -newer "$live_file" ! -name .lumora-folder -print | grep .; }
wait_for 30 "the backup program's recording on disk A" backup_file

step "wait for finished files of both programs in the index"
wait_for 150 "rows of the live recording and of the backup program" both_programs_indexed
read -r client_rows backup_rows <<<"$(rows_by_program)"
step "indexed: $client_rows of the live recording, $backup_rows of the backup program"

step "the local search lists them"
e2e_local_channel "Device Group" IPC-Disk
manual="$(tr_key "PlayBack.Manual Record")"
timed="$(tr_key "PlayBack.Time Records")"
# search_lists <type> <rows>: the search opens its results, at least that many rows.
search_lists() {
  e2e_local_search "$1" "$2"
  step "$1: $(listed_rows) rows listed, $2 in the index"
  click_widget CSeachResultsDialog close
  wait_gone CSeachResultsDialog
}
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
