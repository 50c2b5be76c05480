#!/usr/bin/env bash
# The oldest recordings deleted by hand, end to end: the real program under a virtual X display,
# driven only by mouse and keyboard events (xdotool). The record folder holds 750 manual
# recordings of the day from earlier sessions, one a minute from midnight (their rows in the
# recording index, the folder's mark in it). With the program running the operator deletes the
# oldest 330 files by hand, as a site frees its disk. Then the local search of the day lists the
# 420 whose files are there: 320 from the first one left, and the next page the other 100, with no
# message and no further page; the operation log names each deleted file once, and the index keeps
# the rows of the files there.
# Environment: LUMORA_DIST, E2E_SETUP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

records="$work/records"
mkdir -p "$records"
trap disk_finish EXIT
total=750
deleted=330
disk_configure IPC-Gone

step "the record folder holds $total recordings of the day from earlier sessions"
python3 - "$data" "$records" "$total" <<'PY' || fail "cannot write the earlier recordings"
import datetime, os, re, sqlite3, sys, time, uuid
data, records, total = sys.argv[1], sys.argv[2], int(sys.argv[3])
device = re.search(r'<Device ID="(\d+)"[^>]*DevName="IPC-Gone"[^>]*Adress="([^"]*)"',
                   open(os.path.join(data, "data.xml")).read())
mark = str(uuid.uuid4())
with open(os.path.join(records, ".lumora-folder"), "w") as f:
    f.write(mark + "\n")
day = int(time.mktime(datetime.date.today().timetuple()))
db = sqlite3.connect(os.path.join(data, "StoryageInfo.db"))
db.execute("CREATE TABLE ManualRecord (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, ip VARCHAR(256) "
           "NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, endTime INTEGER NOT NULL, recordType "
           "INTEGER NOT NULL, filesize INTEGER NOT NULL, fileDriver VARCHAR(256) NOT NULL,filePath VARCHAR(256) NOT "
           "NULL, folderMark TEXT)")
db.execute("CREATE TABLE RecordFolderMark (folder TEXT PRIMARY KEY, mark TEXT NOT NULL)")
db.execute("INSERT INTO RecordFolderMark VALUES (?, ?)", (records, mark))
for i in range(total):
    path = os.path.join(records, "old%03d.h264" % i)
    with open(path, "wb") as f:
        f.write(b"\0" * 8192)
    db.execute("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
               "filePath,folderMark) VALUES (?,?,0,?,?,4,8,'',?,?)",
               (int(device.group(1)), device.group(2), day + i * 60, day + i * 60 + 59, path, mark))
db.commit()
PY

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget
step "the oldest $deleted recordings deleted by hand"
for ((i = 0; i < deleted; i++)); do rm "$records/$(printf 'old%03d.h264' "$i")"; done

step "the local search of the day"
disk_open_local_search IPC-Gone
# The widget dump holds the first 200 rows of a list: the first page is read by its notice.
more_words="$(tr_key "PlayBack.More recordings match: the first %1 are listed, up to %2. Show the next ones, or narrow the time.")"
more_words="${more_words//%1/320}"
more_words="${more_words//%2/10:49:00}"
first_page() { dump probe && [ "$(ui text "$dump" CSeachResultsDialog labMore)" = "$more_words" ]; }
choose_type "$manual"
press_search
wait_window CSeachResultsDialog
wait_for 30 "the first page: 320 recordings up to 10:49:00" first_page
if shown CInformation; then fail "a message at the search: $(ui text "$dump" CInformation labtext)"; fi
# The rows of the results list (the dump's entries are those in view; its cells, the first 200).
table_rows() {
  dump probe && python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if window["class"] == "CSeachResultsDialog" and w["name"] == "tableWidget":
            print(len(w.get("cells", [])))
            sys.exit(0)
sys.exit(1)
PY
}
rows_are() { [ "$(table_rows)" = "$1" ]; }
# first_last <first> <last>: the times of the first and the last row listed ("hh:mm:ss - hh:mm:ss").
first_last() {
  local n
  n="$(table_rows)"
  [ "$(ui cell "$dump" CSeachResultsDialog tableWidget 0 1 | cut -c1-8)" = "$1" ] &&
    [ "$(ui cell "$dump" CSeachResultsDialog tableWidget $((n - 1)) 1 | cut -c1-8)" = "$2" ]
}
[ "$(ui cell "$dump" CSeachResultsDialog tableWidget 0 1 | cut -c1-8)" = 05:30:00 ] ||
  fail "the first page lists $(ui cell "$dump" CSeachResultsDialog tableWidget 0 1) first, not the oldest file left"
at CSeachResultsDialog btnMore || fail "the first page offers no next one"
says "is not there now" && fail "the search says a disk is not there"
step "the first page: 320 recordings from 05:30, the next page offered"
click_widget CSeachResultsDialog btnMore
wait_for 60 "the next page to list the other 100" rows_are 100
first_last 10:50:00 12:29:00 || fail "the next page lists $(ui cell "$dump" CSeachResultsDialog tableWidget 0 1) first"
if at CSeachResultsDialog btnMore; then fail "the last page offers a next one"; fi
if shown CInformation; then fail "a message at the next page: $(ui text "$dump" CInformation labtext)"; fi
step "the next page: the other 100, none further"

# said_once: each deleted file named once in the operation log, no file there named.
said_once() {
  op_log | python3 -c '
import sys
lines = [l for l in sys.stdin if "deleted outside the program" in l]
deleted, total = int(sys.argv[1]), int(sys.argv[2])
counts = [sum(("/old%03d.h264 " % i) in l for l in lines) for i in range(total)]
sys.exit(0 if counts == [1] * deleted + [0] * (total - deleted) else 1)' "$deleted" "$total"
}
wait_for 30 "each deleted file named once in the operation log" said_once
[ "$(index_rows)" = $((total - deleted)) ] || fail "the index holds $(index_rows) rows, $((total - deleted)) files are there"
step "the operation log names each of the $deleted deleted files once; the index holds the $((total - deleted)) there"
click_widget CSeachResultsDialog close
wait_gone CSeachResultsDialog
e2e_close_client
step "passed"
