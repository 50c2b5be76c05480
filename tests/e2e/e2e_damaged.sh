#!/usr/bin/env bash
# Damage end to end: the real program under a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool).
# 1. A group renamed in the live page's tree is on disk at once: the program killed (SIGKILL) one
#    second later starts again with the new name.
# 2. The operation and alarm log database replaced by garbage: the program moves it aside as
#    ProcessInfo.db.bad, names it at start, and the session's records go to a new database.
# 3. A user document without its id counter: the users are kept, the start goes to the login (never
#    the first-run wizard), the counter is set to the largest id and the repair is named once, with
#    the copy of the file as it was.
# 4. A recording of the program's own, made with the live window's record button, cut by a power
#    cut (the program killed as it records, zeros over its last fragment): the next start mends
#    it, keeps the bytes it changed and names in the operation log the command that puts it back;
#    that command, run as the log gives it after the close, puts back the bytes copied before the
#    start, the kept file goes, and ffprobe reads as many pictures as of the copy. Before that,
#    another recording copied under its name makes the command refuse with words and change
#    nothing; with the mended file back in place it puts the bytes back, and the next start's local
#    search lists the recording with the length ffprobe reads of it.
# 5. A user document whose users lost their names: the start stops and names the file and what is
#    wrong; no wizard, nothing changed or moved aside.
# 6. A user document replaced by garbage: the program names the file and its copy and stops; it
#    never offers to set a new administrator password, and the garbage is left as it was.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Damage\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0B\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>"
org="$dist/Organization"
new_name="Renamed-$RANDOM"

e2e_start_sim
step "rename the device group from the tree's menu"
e2e_start_client
e2e_login
e2e_open_live_page
xdotool mousemove $((WX + 80)) $((WY + tree_group_y)) click 3
wait_for 30 "the group menu" find_window 60 400 30 200
xdotool key Down Down Return
wait_for 30 "the rename dialog" find_window 250 450 90 200
focus_found
xdotool key ctrl+a
xdotool type --delay 40 "$new_name"
click 190 87 # the dialog's confirm button
dialog_gone() { ! find_window 250 450 90 200; }
wait_for 30 "the rename dialog to close" dialog_gone
step "kill the program one second later"
sleep 1
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
grep -q "OrgName=\"$new_name\"" "$org/data.xml" || fail "the new group name is not in data.xml"

step "start again: the new name is there"
e2e_start_client
e2e_login
grep -q "OrgName=\"$new_name\"" "$org/data.xml" || fail "the new group name was lost at the next start"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

step "garbage in the log database: moved aside, named at start, new records in a new one"
[ -s "$org/ProcessInfo.db" ] || fail "no ProcessInfo.db after two sessions"
head -c 8192 /dev/urandom > "$org/ProcessInfo.db"
cp "$org/ProcessInfo.db" "$work/garbage.db"
: > "$work/lumora.log"
e2e_start_client
wait_for 60 "the program to name the damaged log database" grep -q "ProcessInfo.db.bad" "$work/lumora.log"
wait_for 30 "the message box naming it" find_window 300 700 150 500
focus_found
xdotool key Return
e2e_login
cmp -s "$org/ProcessInfo.db.bad" "$work/garbage.db" || fail "the damaged ProcessInfo.db was not kept as ProcessInfo.db.bad"
log_rows() { # rows of the operation tables of the new database, 0 when it cannot be read
  python3 - "$org/ProcessInfo.db" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'operater%'")]
    print(sum(db.execute('SELECT COUNT(*) FROM "%s"' % t.replace('"', '""')).fetchone()[0] for t in tables))
except sqlite3.Error:
    print(0)
PY
}
new_log_rows() { [ "$(log_rows)" -gt 0 ]; }
wait_for 60 "the login record in the new log database" new_log_rows
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
cmp -s "$org/ProcessInfo.db.bad" "$work/garbage.db" || fail "the copy of the damaged log database was changed"
step "userinfo.xml without its id counter"
sed '/<MaxID /d' "$org/userinfo.xml" > "$work/uncounted"
grep -q "<MaxID" "$work/uncounted" && fail "the counter is still in the test's userinfo.xml"
cp "$work/uncounted" "$org/userinfo.xml"
: > "$work/lumora.log"
e2e_start_client
wait_for 60 "the program to name the repaired file" grep -q "userinfo.xml.bad" "$work/lumora.log"
grep -q "id counter" "$work/lumora.log" || fail "the notice does not say what was repaired"
wait_for 30 "the notice of the repair" find_window 300 700 150 500
focus_found
xdotool key Return
step "the users are kept: the administrator logs in, no first-run wizard"
e2e_login
if windows | awk '$4==568 && $5==376 {found=1} END {exit !found}'; then fail "the first-run wizard opened"; fi
grep -q '<MaxID value="1" />' "$org/userinfo.xml" || fail "the counter was not set to the largest id"
grep -q 'name="admin"' "$org/userinfo.xml" || fail "the administrator was lost"
cmp -s "$org/userinfo.xml.bad" "$work/uncounted" || fail "no copy of userinfo.xml as it was"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
step "start again: the repair is not named a second time"
: > "$work/lumora.log"
e2e_start_client
e2e_login
if grep -q "id counter" "$work/lumora.log"; then fail "the repair was named again"; fi
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
# The next step looks for the copy of its own damage under the same name.
rm -f "$org/userinfo.xml.bad"

step "a recording of the program's own cut by a power cut: mended at the start, put back by the logged command"
e2e_set_config Storage Record 2 # MP4, the format the start mends
e2e_restore_live "$(e2e_device_id)"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
e2e_start_client
e2e_login
e2e_open_live_page
wait_for 90 "the restored window to play" e2e_window_plays_quietly 0
e2e_record_window 0
wait_for 30 "the recording file" e2e_recording_file
recording="$(e2e_recording_file)"
case "$recording" in *.mp4) ;; *) fail "the recording is not an MP4: $recording" ;; esac
grown() { [ "$(e2e_mp4_fragments "$recording" | wc -l)" -ge 5 ]; }
wait_for 60 "five fragments in the recording" grown
step "the power goes: the program is killed while it records, and the disk never got the last fragment"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
last="$(e2e_mp4_fragments "$recording" | tail -n 1)"
# Zeros from inside the last fragment's header to the end, as a power cut leaves blocks the
# file system had given the file but the data never reached.
python3 - "$recording" "$last" <<'PY'
import os, sys
path, at = sys.argv[1], int(sys.argv[2]) + 20
size = os.path.getsize(path)
with open(path, "r+b") as f:
    f.seek(at)
    f.write(bytes(size - at))
PY
cp -p "$recording" "$work/before-start.mp4"
# pictures <file>: the pictures ffprobe reads of it.
pictures() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1" \
    | tr -dc 0-9
}
played_before="$(pictures "$work/before-start.mp4")"
[ "${played_before:-0}" -gt 0 ] || fail "ffprobe reads no picture of the damaged recording"

step "start: the scan mends it and the operation log names the command that puts it back"
e2e_start_client
e2e_login
# restore_line: the operation log's record with the command that puts a mended recording back: the
# one after the words that say it follows in a record of its own.
restore_line() {
  python3 - "$org/ProcessInfo.db" "$(tr_key "Tip.The mended recording is put back byte for byte, as it was before the start, with the command that follows in a record of its own.")" <<'PY'
import sqlite3, sys
path, words = sys.argv[1], sys.argv[2].rstrip(".")
try:
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'operater%'")]
    rows = [r[0] for t in tables for r in db.execute('SELECT description FROM "%s" ORDER BY rowid' % t.replace('"', '""'))]
except sqlite3.Error:
    sys.exit(1)
said = [i for i, r in enumerate(rows) if r.startswith(words)]
if not said:
    sys.exit(1)
found = [r for r in rows[said[-1] + 1:] if " --restore-recording " in r]
if not found:
    sys.exit(1)
print(found[0])
PY
}
logged() { restore_line >/dev/null; }
wait_for 60 "the operation log's record with the command that puts the recording back" logged
command="$(restore_line)"
step "the log record gives: $command"
[ -e "$recording.kept" ] || fail "the mend kept nothing beside the recording"
! cmp -s "$recording" "$work/before-start.mp4" || fail "the start did not mend the recording"
# A record holds 255 bytes: the whole command when it fits, else the recording by its file name
# (found in the record folder), else also the program by its name, run in its folder.
run_in="$work"
expected="$dist/bin/lumora --restore-recording $recording"
if [ "$(printf %s "$expected" | wc -c)" -gt 255 ]; then
  expected="$dist/bin/lumora --restore-recording ${recording##*/}"
  if [ "$(printf %s "$expected" | wc -c)" -gt 255 ]; then
    expected="./lumora --restore-recording ${recording##*/}"
    run_in="$dist/bin"
  fi
fi
[ "$command" = "$expected" ] || fail "the log record does not name the program's command for the recording: $command"
e2e_close_client
cp -p "$recording" "$work/mended.mp4"
cp -p "$recording.kept" "$work/kept.copy"
# run_logged: the logged command, as the operator runs it; sets output and status. Bounded: a
# program that took the command for a start would wait for a login.
run_logged() {
  status=0
  output="$(cd "$run_in" && timeout 60 bash -c "$command" 2>&1)" || status=$?
  step "it ends with $status and says: $output"
}

step "another recording copied under its name: the logged command refuses and changes nothing"
ffmpeg -v error -f lavfi -i testsrc=duration=6:size=640x480:rate=25 -c:v mpeg4 -b:v 2M \
  -movflags frag_keyframe+empty_moov "$work/other.mp4" || fail "ffmpeg cannot make the other recording"
cp "$work/other.mp4" "$recording"
run_logged
[ "$status" = 1 ] || fail "the command over another file ended with $status, not 1"
[[ "$output" == *"is not put back: "*"differs from"*"The recording is left as it is."* ]] \
  || fail "the command does not say what differs: $output"
cmp "$recording" "$work/other.mp4" || fail "the command changed the file under the recording's name"
cmp "$work/kept.copy" "$recording.kept" || fail "the kept file is gone or changed after the refusal"

step "the mended file back in place: the logged command puts the recording back as it was before the start"
cp "$work/mended.mp4" "$recording"
run_logged
[ "$status" = 0 ] || fail "the logged command failed: $output"
[[ "$output" == *"put back byte for byte"* ]] || fail "the command does not say it put the recording back: $output"
cmp "$recording" "$work/before-start.mp4" || fail "the recording put back differs from the copy taken before the start"
[ ! -e "$recording.kept" ] || fail "the kept file is still there after the recording was put back"
[ "$(pictures "$recording")" = "$played_before" ] \
  || fail "ffprobe reads $(pictures "$recording") pictures of the recording put back, $played_before of the copy"

step "start again: the row is read anew and the local search lists the length that plays"
: > "$work/lumora.log"
e2e_start_client
e2e_login
wait_for 90 "the start to read the put-back recording's row anew" \
  grep -qF "${recording##*/} was put back from what its mend kept; its row now says what it plays" "$work/lumora.log"
e2e_local_channel "$new_name" IPC-Damage
e2e_local_search "$(tr_key "PlayBack.Manual Record")" 1
[ "$(listed_rows)" = 1 ] || fail "the search lists $(listed_rows) manual recordings, the walk made one"
listed="$(ui cell "$dump" CSeachResultsDialog tableWidget 0 1)"
plays="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$recording")"
step "the search lists $listed; ffprobe reads ${plays} s"
python3 - "$listed" "$plays" <<'PY' || fail "the search lists $listed, ffprobe reads ${plays} s of the recording"
import sys
# "hh:mm:ss - hh:mm:ss": whole seconds, so the listed length is within a second of what plays.
first, last = (sum(int(x) * m for x, m in zip(t.strip().split(":"), (3600, 60, 1))) for t in sys.argv[1].split(" - "))
sys.exit(0 if abs((last - first) % 86400 - float(sys.argv[2])) <= 1 else 1)
PY
click_widget CSeachResultsDialog close
wait_gone CSeachResultsDialog
e2e_close_client
unset LUMORA_WIDGET_DUMP

# Starts the program over a damaged userinfo.xml: it names the file (the log matches the pattern),
# shows the message and stops when it is closed; the first-run wizard (568x376) never comes and
# the file is left as it was (compared with the copy given).
stops_over_damaged_users() { # pattern, copy of the damaged file
  : > "$work/lumora.log"
  e2e_start_client
  wait_for 60 "the program to name the damaged file" grep -q "$1" "$work/lumora.log"
  wait_for 30 "the message box" find_window 300 700 150 500
  focus_found
  if windows | awk '$4==568 && $5==376 {found=1} END {exit !found}'; then fail "the first-run wizard opened"; fi
  xdotool key Return
  e2e_wait_exit 30
  [ "$app_status" != 0 ] || fail "the program did not stop"
  if windows | awk '$4==568 && $5==376 {found=1} END {exit !found}'; then fail "the first-run wizard opened"; fi
  cmp -s "$org/userinfo.xml" "$2" || fail "userinfo.xml was changed"
}

step "userinfo.xml whose users lost their names"
cp "$org/userinfo.xml" "$work/users.good"
sed 's/ name="[^"]*"//' "$work/users.good" > "$work/nameless"
grep -q '<User ' "$work/nameless" || fail "the test's userinfo.xml has no User left"
grep -q ' name=' "$work/nameless" && fail "a name is still in the test's userinfo.xml"
cp "$work/nameless" "$org/userinfo.xml"
stops_over_damaged_users "userinfo.xml.*no user with a name" "$work/nameless"
if ls "$org" | grep -q '\.bak$'; then fail "a user or role document was moved aside"; fi
cp "$work/users.good" "$org/userinfo.xml"
rm -f "$org/userinfo.xml.bad"

step "garbage in userinfo.xml"
head -c 4096 /dev/urandom > "$org/userinfo.xml"
cp "$org/userinfo.xml" "$work/garbage"
stops_over_damaged_users "userinfo.xml.bad" "$work/garbage"
cmp -s "$org/userinfo.xml.bad" "$work/garbage" || fail "no copy of the damaged userinfo.xml"
grep -q "userinfo.xml" "$work/lumora.log"
step "passed"
