#!/usr/bin/env bash
# A record folder on a share that stops answering, end to end: the real program under a virtual X
# display against the device simulator, driven only by mouse and keyboard events (xdotool).
# The live window records into a folder of a FUSE mirror (tools/holdfs) that can be told to hold
# every call, as a share does when its server stops answering; the backup program records into a
# plain folder, and the download folder is on the share too. With a recording of each indexed and
# a local playback of the share's recording playing, the share holds, and meanwhile:
#   - Play on a result row of the share's recordings: the window answers and says that it waits
#     for the folder;
#   - a local search of the backup program's recordings (the other folder) lists its rows;
#   - Add to download list of 20 of the camera's records answers at once;
#   - the close asks at once and ends within its bounds, the operation log naming the recording it
#     could not close.
# Then the share answers again, the left process ends, and the next start enters the recording.
# Throughout, the window thread's stalls (LUMORA_STALL_LOG) are read against its own processor time
# (/proc schedstat): while the share holds, no stall may hold over 100 ms of the thread's own work
# or over a second blocked (waiting on the share); wall-clock stalls are reported, as a loaded
# machine makes them long without the program's fault.
# Needs root, /dev/fuse and holdfs (HOLDFS): skipped with words (exit 77) without them.
# Environment: LUMORA_DIST, E2E_SETUP, HOLDFS; HELD_OWN_MS (100) and HELD_BLOCKED_MS (1000) the
# stall bounds, HELD_CLOSE_S (30) the close's bound.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
held_need_fuse
e2e_enter_display "${BASH_SOURCE[0]}"

own_ms="${HELD_OWN_MS:-100}"
blocked_ms="${HELD_BLOCKED_MS:-1000}"
close_s="${HELD_CLOSE_S:-30}"
share="$work/share"
mnt="$work/held"
records="$mnt/records"
downloads="$mnt/downloads"
backup_records="$work/other"
samples="$work/schedstat.txt"
finish() {
  stall_watch_stop
  # A walk that failed while the share held still says what the window thread did meanwhile.
  if [ -n "${hold_at:-}" ] && [ -z "${walk_passed:-}" ] && [ -s "$samples" ]; then
    # A stall is logged when it ends: the share answers first, and the window is asked once more.
    held_release
    echo last >"$LUMORA_WIDGET_DUMP/request"
    poll_for 30 test -s "$LUMORA_WIDGET_DUMP/last.json" || echo "the window did not answer within 30 s of the release" >&2
    echo "--- the window thread's stalls since $(date -d "@${reported_to:-$hold_at}" +%T)" >&2
    stall_report "$work/lumora.log" "$samples" "${reported_to:-$hold_at}" "$(date +%s.%N)" "$own_ms" "$blocked_ms" >&2 || true
  fi
  # A program whose call waits in the held folder ends only once the folder answers.
  held_release
  # Both programs end before the mirror goes, and the mirror before the work folder is removed.
  end_both_programs
  held_unmount "$mnt"
  e2e_cleanup
}
trap finish EXIT

# A hold that outlasts every step below (it lets go by itself after that, should the walk die).
held_mount "$share" "$mnt" 600
mkdir -p "$records" "$downloads" "$backup_records"

# The camera's records of today: at least 40 rows from midnight to now, whatever the hour.
since_midnight=$(($(date +%s) - $(date -d 'today 00:00' +%s)))
segment=$((since_midnight / 40 > 20 ? since_midnight / 40 : 20))
disk_configure IPC-Held "<Records segment=\"$segment\" gap=\"$((segment / 10 + 1))\" days=\"2\"/>"
e2e_set_config Storage RemoteRecordPath "$downloads"
export LUMORA_STALL_LOG=100
disk_record_both IPC-Held
stall_watch_start "$app_pid" "$samples"
watched_from="$(date +%s.%N)"

# ---------------------------------------------------------------- before the hold
step "a local playback of the share's recording"
disk_open_local_search IPC-Held
e2e_local_search "$manual" "$client_rows"
play_tip="$(tr_key PlayBack.Play)"
xy="$(ui tipbutton "$dump" CSeachResultsDialog "$play_tip" 0)" || fail "no Play button in the results"
xdotool mousemove ${xy% *} ${xy#* } click 1
wait_gone CSeachResultsDialog
playing0() { grid_cells 2 && grid_cell_moving 0; }
wait_for 60 "window 0 to play the share's recording" playing0
step "window 0 plays $(basename "$live_file")"

# Window 1 active, the share's rows listed again: its Play is clicked once the share holds.
read -r x y w h <<<"${cell_rect[1]}"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
press_search
wait_window CSeachResultsDialog
wait_for 30 "the share's rows listed again" lists_at_least 1
row=0
[ "$(listed_rows)" -lt 2 ] || row=1
play_xy="$(ui tipbutton "$dump" CSeachResultsDialog "$play_tip" "$row")" || fail "no Play button in row $((row + 1))"

# Words the program says while the share holds (checked to be there: an empty key matches all).
# words <variable> <key>: the variable set to the key's English text past its "%1".
words() {
  local text
  text="$(tr_key "$2")"
  [ -n "$text" ] || fail "the program has no words \"$2\""
  printf -v "$1" '%s' "${text#*%1}"
}

# answered <what> <seconds>: a widget dump (made on the window thread) comes back within the bound.
answered() {
  local began=$SECONDS
  dump answer
  [ $((SECONDS - began)) -le "$2" ] || fail "the window answered $1 only after $((SECONDS - began)) s"
  step "the window answered $1 within $((SECONDS - began)) s"
}

# total_rows: every row of the results (the dump's cells hold the first 200, shown or not).
total_rows() { dump probe && python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CSeachResultsDialog":
        continue
    for w in window["widgets"]:
        if w["name"] == "tableWidget" and w["visible"]["w"] > 0:
            print(len(w.get("cells", [])))
            sys.exit(0)
sys.exit(1)
PY
}
# first_row: the results' first row, "x y w h" of its first cell.
first_row() { python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"] if window["class"] == "CSeachResultsDialog" else []:
        if w["name"] == "tableWidget" and w["visible"]["w"] > 0 and w.get("entries"):
            r = min((e["rect"] for e in w["entries"]), key=lambda r: r["y"])
            print(r["x"], r["y"], r["w"], r["h"])
            sys.exit(0)
sys.exit(1)
PY
}
# The steps while the share holds; HELD_SKIP may name some (play search download) to try the
# others alone.
held_play() {
  step "Play on a row of the share's recordings"
  xdotool mousemove ${play_xy% *} ${play_xy#* } click 1
  answered "after Play" 10
  words play_waits "PlayBack.Waiting: the folder %1 does not answer yet; the file plays once it does."
  window_waits() { says "$play_waits"; }
  wait_for 20 "the window to say that it waits for the folder" window_waits
  step "the window says: $(grep -o "[^\"]*${play_waits:0:30}[^\"]*" "$dump" | head -n 1)"
  # The results hide with the Play; window 0 still plays or waits, the page answers.
  wait_gone CSeachResultsDialog
}

held_search() {
  step "a local search of the backup program's folder"
  searched_at=$SECONDS
  choose_type "$timed"
  press_search
  wait_window CSeachResultsDialog
  wait_for 30 "the other folder's rows" lists_at_least "$backup_rows"
  step "listed $(listed_rows) rows of the other folder $((SECONDS - searched_at)) s after the search"
  [ $((SECONDS - searched_at)) -le 20 ] || fail "the other folder's search took $((SECONDS - searched_at)) s"
  click_widget CSeachResultsDialog close
  wait_gone CSeachResultsDialog
}

held_download() {
  step "Add to download list of 20 of the camera's records, the download folder on the share"
  # The playback page's device panel (the page is one: its tile shows the page already open).
  click_widget FatherTabWidget btnDevice
  wait_window FatherTabWidget
  wait_for 30 "the device panel" at FatherTabWidget btnSearchResults
  wait_for 30 "the page to settle" settled 0 30 210 300
  e2e_playback_tick 1
  press_search
  click_widget FatherTabWidget btnSearchResults
  wait_window CSeachResultsDialog
  twenty_rows() { local n; n="$(total_rows)" && [ "$n" -ge 20 ]; }
  wait_for 60 "20 of the camera's records listed" twenty_rows
  step "the search lists $(total_rows) records"
  # The first row's first cell (right of its box), then Space ticks and Down moves on, 20 times.
  first="$(first_row)" || fail "no first row in the results"
  read -r rx ry rw rh <<<"$first"
  read -r gx gy gw gh <<<"$(ui geometry "$dump" CSeachResultsDialog)"
  find_window "$gw" "$gw" "$gh" "$gh" && focus_found
  xdotool mousemove $((rx + rw - 4)) $((ry + rh / 2)) click 1
  for n in $(seq 20); do xdotool key space Down; done
  journal="$data/UnfinishedDownloads.json"
  journal_tasks() { python3 -c 'import json, sys; print(open(sys.argv[1]).read().count("\"key\""))' "$journal" 2>/dev/null || echo 0; }
  tasks_before="$(journal_tasks)"
  added_at=$SECONDS
  click_widget CSeachResultsDialog btnDownSeleted
  answered "after Add to download list" 10
  wait_window CDownloadDialog
  step "the download list shows $((SECONDS - added_at)) s after Add"
  twenty_more() { [ "$(journal_tasks)" -ge $((tasks_before + 20)) ]; }
  poll_for 30 twenty_more || fail "the download list holds $(($(journal_tasks) - tasks_before)) new tasks, not 20"
  step "20 downloads listed, waiting for the share"
  # The list and the results lie over the main window's title row: closed, as the operator does.
  click_widget CDownloadDialog close
  wait_gone CDownloadDialog
  click_widget CSeachResultsDialog close
  wait_gone CSeachResultsDialog
}

# ---------------------------------------------------------------- the share holds
step "the share holds every call"
hold_at="$(date +%s.%N)"
step "the window thread's stalls before the hold (said, not checked)"
stall_report "$work/lumora.log" "$samples" "$watched_from" "$hold_at" 999999 999999 || true
held_hold

for part in play search download; do
  case " ${HELD_SKIP:-} " in *" $part "*) step "($part skipped: HELD_SKIP)" ;; *) "held_$part" ;; esac
done

step "the window thread while the share held, until the close"
close_at="$(date +%s.%N)"
stall_report "$work/lumora.log" "$samples" "$hold_at" "$close_at" "$own_ms" "$blocked_ms" >"$work/stalls-held.txt" ||
  held_stalls_over=1
cat "$work/stalls-held.txt"
reported_to="$close_at"
[ -z "${held_stalls_over:-}" ] || fail "the window thread worked or waited too long in a stall while the share held"

step "the close while the share holds"
open_file="$(find "$share/records" -maxdepth 1 -type f ! -name '.*' -printf '%T@ %f\n' | sort -n | tail -n 1 | cut -d' ' -f2)"
[ -n "$open_file" ] || fail "no recording being written on the share"
step "being written: $open_file"
asked_at=$SECONDS
click_widget FatherTabWidget titleClose painted
wait_window CInformation
[ $((SECONDS - asked_at)) -le 10 ] || fail "the close's question came $((SECONDS - asked_at)) s after the click"
step "the close asks after $((SECONDS - asked_at)) s"
click_widget CInformation btnOk
ok_at="$(date +%s.%N)"
closed() { main_thread_ended "$app_pid"; }
# main_thread_is: the main thread's state and where in the kernel it waits.
main_thread_is() {
  echo "state $(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$app_pid/task/$app_pid/stat" 2>/dev/null)," \
    "waiting in $(cat "/proc/$app_pid/task/$app_pid/wchan" 2>/dev/null)"
}
# The operation log is read whether or not the program ends: both are said before either fails.
words not_closed "Tip.The recording %1 was not closed at the close: its folder does not answer. What reached the folder plays; the next start enters it."
named() { op_log | grep -F "$not_closed" | grep -qF "$open_file"; }
close_ended=1
poll_for "$close_s" closed || close_ended=""
ended_at="$(date +%s.%N)"
took="$(python3 -c 'import sys; print("%.1f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$ok_at" "$ended_at")"
# The window thread's own processor time across the close (its event loop may have ended: no
# stall is logged then).
close_cpu="$(python3 - "$samples" "$ok_at" "$ended_at" <<'PY'
import sys
lo, hi = float(sys.argv[2]), float(sys.argv[3])
rows = [l.split() for l in open(sys.argv[1])]
inside = [int(r[1]) for r in rows if len(r) == 3 and lo <= float(r[0]) <= hi]
print("%.0f" % ((inside[-1] - inside[0]) / 1e6) if len(inside) > 1 else "?")
PY
)"
if poll_for 10 named; then
  step "the operation log: $(op_log | grep -F "$not_closed" | tail -n 1)"
else
  step "the operation log does not name $open_file as not closed"
fi
if [ -z "$close_ended" ]; then
  grep -q "^terminate called" "$work/lumora.log" && step "the program log: $(grep "^terminate called" "$work/lumora.log" | head -n 1)"
  fail "the program did not end within $close_s s of the close's OK while the share held (main thread: $(main_thread_is); its own processor time since OK: $close_cpu ms)"
fi
step "the program ended $took s after OK; the window thread's own processor time since OK: $close_cpu ms"
named || fail "the operation log does not name $open_file as not closed"
held_limit_passed && fail "the hold ended by its limit before the close was checked"
stall_report "$work/lumora.log" "$samples" "$ok_at" "$ended_at" "$own_ms" 999999 >"$work/stalls-close.txt" || close_stalls_over=1
cat "$work/stalls-close.txt"
reported_to="$ended_at"
[ -z "${close_stalls_over:-}" ] || fail "the window thread worked over $own_ms ms in a stall of the close"

step "the share answers again: the left process ends"
stall_watch_stop
held_release
gone_now() { ! kill -0 "$app_pid" 2>/dev/null || [[ "$(ps -o stat= -p "$app_pid" 2>/dev/null)" == Z* ]]; }
wait_for 60 "the program's process to end once the share answered" gone_now
app_status=0
wait "$app_pid" || app_status=$?
app_pid=""
step "the process ended with status $app_status"

step "the next start enters the recording"
rows_of() {
  python3 - "$data/StoryageInfo.db" "$records/$1" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    print(db.execute("SELECT COUNT(*) FROM ManualRecord WHERE filePath=?", (sys.argv[2],)).fetchone()[0])
except sqlite3.Error:
    print(0)
PY
}
[ "$(rows_of "$open_file")" = 0 ] || step "the recording had a row already"
e2e_start_client
e2e_login
entered() { [ "$(rows_of "$open_file")" -ge 1 ]; }
wait_for 120 "a row of $open_file in the index" entered
[ "$(rows_of "$open_file")" = 1 ] || fail "$open_file has $(rows_of "$open_file") rows"
walk_passed=1
step "passed"
