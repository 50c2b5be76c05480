#!/usr/bin/env bash
# The record plan page end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events (xdotool). Double-clicks channel 1 of the
# simulated camera onto the backup list, plans it for the whole week through the day dialog's
# "copy to all days" and saves there only (the list goes with the plan), says OK to the restart
# question, starts the backup program from the page's run button and waits for a growing recording;
# with files of one minute, a finished one is in the index the playback page's local search reads
# while the next one still grows; pausing closes it into a file FFmpeg reads, indexed there too.
# Closing the client with a channel added and not saved asks: Cancel keeps the client, Save writes
# the list; the backup program quits with the client. Then the backup program is started by itself
# and the client, started with the record plan on, attaches to it and shows it running.
# Environment: LUMORA_DIST, E2E_SETUP; E2E_SKIN=1 (dark, default) or 2 (light).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Backup\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0E\"
          channels=\"2\" mainSize=\"352x288\" subSize=\"176x144\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>"
skin="${E2E_SKIN:-1}"
sed -i "s/^style=.*/style=$skin/" "$dist/Organization/Config.ini"
e2e_set_config Storage TimePackInterval 1
data="$dist/Organization"
# Where the backup program records: Config.ini's Storage/BackupRecordPath, else its default.
records="$(awk -F= '/^BackupRecordPath=/ { print $2; exit }' "$data/Config.ini")"
records="${records:-$data/BackupRecordPath}"
english="$dist/Language/English.ini"
kelvo="$dist/bin/Kelvo3"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
kelvo_pid=""
stop_kelvo() { [ -z "$kelvo_pid" ] || { kill "$kelvo_pid" 2>/dev/null || true; wait "$kelvo_pid" 2>/dev/null || true; }; }
end_kelvos() { local p; for p in $(kelvo_pids); do kill "$p" 2>/dev/null || true; done; }
trap 'stop_kelvo; end_kelvos; e2e_cleanup' EXIT

look() {
  local result
  dump "recordplan-$skin-$1"
  result="$(ui check "$dump" "$english" "$2")" || fail "$1 does not look finished: $result"
}
kelvo_count() { kelvo_pids | wc -l; }
no_kelvo() { [ "$(kelvo_count)" -eq 0 ]; }
run_text() { dump probe && ui text "$dump" FatherTabWidget labRun; }
shows() { [ "$(run_text)" = "$1" ]; }
newest() { ls -t "$records"/*.avi 2>/dev/null | head -n 1; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
first_size=0
recording_grows() {
  local f; f="$(newest)"; [ -n "$f" ] || return 1
  local s; s="$(size_of "$f")"
  if [ "$first_size" -eq 0 ]; then first_size=$s; return 1; fi
  [ "$s" -gt "$first_size" ]
}
answer_question() { # answer_question <button>: the restart question after a save
  wait_window CInformation
  click_widget CInformation "$1"
  wait_gone CInformation
}

e2e_start_sim
step "start the client"
e2e_start_client
e2e_login
wait_window FatherTabWidget

step "open the record plan page from its home tile"
click_widget FatherTabWidget RecordPlan
wait_for 60 "the record plan page" at FatherTabWidget btnRun
shows "$(tr_key "RecordPlan.Stop")" || fail "the run button does not say stopped: $(run_text)"

step "put channel 1 on the backup list by a double click"
open_node() { click_entry "$1"; xdotool key Right; }
open_node "Device Group"
wait_for 90 "the camera in the device tree" entry_shown "IPC-Backup"
open_node "IPC-Backup"
wait_for 30 "channel 1 in the tree" entry_shown "IPC-Backup CH1"
xy="$(ui item "$dump" "IPC-Backup CH1")"
xdotool mousemove ${xy% *} ${xy#* } click --repeat 2 --delay 80 1
wait_for 30 "the channel tile" tile_shown
look channels FatherTabWidget

step "plan it for the whole week and save in the record plan view only"
click_widget FatherTabWidget btnRecordPlan
wait_for 30 "the week editor" at FatherTabWidget tableSun
look week FatherTabWidget
click_widget FatherTabWidget btnSetSun
wait_window CTimeSect
look dialog CTimeSect
click_widget CTimeSect ckb11
click_widget CTimeSect m_copyall_checkbox
click_widget CTimeSect btnOk
wait_gone CTimeSect
click_widget FatherTabWidget btnSave
answer_question btnOk
whole_days() { grep -o 'StartTime="0" EndTime="86400" type="4"' "$data/backupPeriod.xml" 2>/dev/null | wc -l; }
plan_saved() { [ "$(whole_days)" -eq 7 ]; }
wait_for 10 "every day planned in backupPeriod.xml" plan_saved
# The channel list went with the plan, so the backup program finds the channel.
# listed <channel number>: how often backup.xml lists that video channel.
listed() { grep -o "<Channel DevID=\"[0-9]*\" ChannelNo=\"$1\" Name=\"Channel$1\" channeltype=\"2\"" "$data/backup.xml" 2>/dev/null | wc -l; }
listed_once() { [ "$(listed "$1")" -eq 1 ]; }
wait_for 10 "channel 1 in backup.xml" listed_once 0

step "start the backup program from the run button"
click_widget FatherTabWidget btnRun
wait_for 30 "the backup program" one_kelvo
wait_for 30 "the page to say running" shows "$(tr_key "RecordPlan.Running")"
wait_for 15 "a growing recording" recording_grows

step "a finished minute is found by the local search while recording goes on"
# The playback page's local search: regular recordings of the channel overlapping the last hour,
# and the file being written is not among them.
found_while_recording() {
  python3 - "$data/StoryageInfo.db" "$(newest)" <<'PY'
import os, sqlite3, sys, time
now = int(time.time())
try:
    db = sqlite3.connect(sys.argv[1])
    rows = db.execute("SELECT filePath FROM TimeRecord WHERE channelNo=0 AND recordType=3 AND startTime<=? AND endTime>=?",
                      (now, now - 3600)).fetchall()
except sqlite3.Error:
    sys.exit(1)
found = [p for (p,) in rows if os.path.exists(p)]
sys.exit(0 if found and sys.argv[2] not in found else 1)
PY
}
wait_for 150 "a finished one-minute recording in the index beside the one being written" found_while_recording
first_size=0
wait_for 15 "the next recording to grow" recording_grows
file="$(newest)"

step "pause it: the file closes and FFmpeg reads it"
click_widget FatherTabWidget btnRun
wait_for 30 "the page to say stopped" shows "$(tr_key "RecordPlan.Stop")"
indexed() {
  python3 - "$data/StoryageInfo.db" "$file" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
n = db.execute("SELECT COUNT(*) FROM TimeRecord WHERE filePath=? AND recordType=3 AND channelNo=0", (sys.argv[2],)).fetchone()[0]
sys.exit(0 if n == 1 else 1)
PY
}
wait_for 30 "the file in the recording index" indexed
duration="$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$file")" || fail "ffprobe cannot read $file"
echo "recorded $file: $duration s"
[ "$(kelvo_count)" -eq 1 ] || fail "the backup program ended on pause"

step "add channel 2 without saving: closing the client asks"
click_widget FatherTabWidget btnChannelManagement
wait_for 30 "the channel list" at FatherTabWidget btnDelete
wait_for 30 "channel 2 in the tree" entry_shown "IPC-Backup CH2"
xy="$(ui item "$dump" "IPC-Backup CH2")"
xdotool mousemove ${xy% *} ${xy#* } click --repeat 2 --delay 80 1
two_tiles() { dump probe && [ "$(ui count "$dump" CChannelItem)" -eq 2 ]; }
wait_for 30 "the second tile" two_tiles
unsaved_question="$(tr_key "RecordPlan.The backup channel list has unsaved changes. Save them?")"
close_client() { # the title row's close button and OK to the exit question
  wait_window FatherTabWidget
  click $((WW - 18)) 12
  wait_window CInformation
  click_widget CInformation btnOk
}
close_client
wait_for 30 "the question about the unsaved list" asks "$unsaved_question"
click_widget CInformation btnCancel
wait_gone CInformation
wait_window FatherTabWidget
[ "$(listed 1)" -eq 0 ] || fail "the unsaved channel was written although the close was cancelled"

step "close again and save: the backup program quits with the client"
close_client
wait_for 30 "the question about the unsaved list" asks "$unsaved_question"
click_widget CInformation btnOk # save
# The paused backup program is offered its restart with the saved list.
wait_for 30 "the restart question" asks "$(tr_key "RecordPlan.Restart the backup progress to use the configure?")"
click_widget CInformation btnCancel
e2e_wait_exit 90
wait_for 30 "the backup program to end" no_kelvo
listed_once 0 && listed_once 1 || fail "backup.xml does not list both channels: $(cat "$data/backup.xml")"

step "start the backup program by itself, then the client"
"$kelvo" admin TimeRecord >>"$work/kelvo.log" 2>&1 &
kelvo_pid=$!
wait_for 30 "the backup program to listen" grep -q "serving" "$work/kelvo.log"
e2e_set_config Basic StartRecordPlan true
e2e_start_client
e2e_login
wait_window FatherTabWidget
click_widget FatherTabWidget RecordPlan
wait_for 60 "the record plan page" at FatherTabWidget btnRun
wait_for 30 "the page to say running" shows "$(tr_key "RecordPlan.Running")"
[ "$(kelvo_count)" -eq 1 ] || fail "a second backup program was started: $(kelvo_pids | tr '\n' ' ')"
[ "$(kelvo_pids)" = "$kelvo_pid" ] || fail "the running backup program is not the one started by hand"

step "close the client again: the attached program is told to quit"
wait_window FatherTabWidget
click $((WW - 18)) 12
wait_window CInformation
click_widget CInformation btnOk
e2e_wait_exit 90
wait_for 30 "the backup program to end" no_kelvo
wait "$kelvo_pid" 2>/dev/null || true
kelvo_pid=""
step "passed"
