#!/usr/bin/env bash
# Walk: big recordings opened in four playback windows of the real client, not in the page cache.
# The recordings (raw, AVI and MP4 of WALK_SIZES megabytes, 16 Mbit/s) are made by the program's
# own writer (bench/walk_makerecordings) instead of recorded for hours in real time, and entered in
# the index as the client's manual recordings of today. The client runs under a virtual display
# with LUMORA_STALL_LOG (its window thread logs every event-loop gap over the bound); each round
# starts it afresh, drops the files from the page cache (posix_fadvise) and plays one file in each
# of the four windows of the local playback panel, one click after another (the buttons found
# before, so no widget dump runs on the window thread meanwhile). The report: the window thread's
# stalls before the first Play, during each open, over all the opens and with four windows playing
# after them, and each window's time from the click on Play to its picture (a small square of each
# window read from the X server every 20 ms).
#   LUMORA_DIST=build/dist E2E_SETUP=build/tests/e2e_setup bench/walks/playbackopen.sh
# Environment: WALK_BIG (folder for the recordings, default /work/walk-recordings; removed at the
# end unless WALK_KEEP_FILES=1), WALK_OUT (logs and report), WALK_SIZES ("raw:4096 avi:2048 mp4:1024
# mp4:4096": format and megabytes of the four recordings), WALK_ROUNDS (2), WALK_STALL_MS (the
# stall log's bound, 50).
set -euo pipefail
walks="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$walks/walk_lib.sh" playbackopen

out="$WALK_OUT"
mkdir -p "$out"
big="${WALK_BIG:-/work/walk-recordings}"
maker="$(dirname "$LUMORA_DIST")/bench/walk_makerecordings"
[ -x "$maker" ] || fail "no $maker: build the tree first"
watch_pid=""
walk_end() {
  [ -z "$watch_pid" ] || kill "$watch_pid" 2>/dev/null || true
  [ -n "${WALK_KEEP_FILES:-}" ] || rm -rf "$big"
}
trap 'walk_end; e2e_cleanup' EXIT

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Walk\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-32\"
          channels=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>"
data="$dist/Organization"
e2e_set_config Storage HandleRecordPath "$big"
device_id="$(walk_device_id "$data/data.xml")"

step "make the recordings with the program's writer (16 Mbit/s)"
mkdir -p "$big"
today="$(date -d 'today 00:00' +%s)"
files=()
n=0
for spec in ${WALK_SIZES:-raw:4096 avi:2048 mp4:1024 mp4:4096}; do
  kind="${spec%%:*}"; mb="${spec#*:}"
  case "$kind" in raw) format=0; ext=h264 ;; avi) format=1; ext=avi ;; mp4) format=2; ext=mp4 ;; *) fail "unknown format $kind" ;; esac
  start=$((today + 60 + n * 3600))
  path="$big/00_IPC-Walk_1_$(date -d "@$start" +%Y%m%d_%H%M%S).$ext"
  if [ ! -s "$path" ]; then
    "$maker" "$path" "$format" "$mb" 16000 "$start" 2>>"$out/made.log" | tee -a "$out/made.txt" || fail "cannot make $path"
  fi
  files+=("$path")
  n=$((n + 1))
done
python3 - "$data/StoryageInfo.db" "$device_id" "$addr" "${files[@]}" <<'PY'
import os, re, sqlite3, subprocess, sys, time
db_path, device, address, *paths = sys.argv[1:]
db = sqlite3.connect(db_path)
db.execute("CREATE TABLE IF NOT EXISTS ManualRecord (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, "
           "ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, endTime INTEGER "
           "NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, fileDriver VARCHAR(256) NOT NULL,"
           "filePath VARCHAR(256) NOT NULL)")
db.execute("CREATE TABLE IF NOT EXISTS RecordDisk (folder TEXT PRIMARY KEY, disk INTEGER NOT NULL)")
for path in paths:
    stamp = re.search(r"_(\d{8}_\d{6})\.", path).group(1)
    start = int(time.mktime(time.strptime(stamp, "%Y%m%d_%H%M%S")))
    # Its length as the maker said it, else from the size at 16.5 Mbit/s (what the encoder gives).
    made = os.path.join(os.environ["WALK_OUT"], "made.txt")
    said = [l for l in open(made) if l.startswith(path + ":")] if os.path.exists(made) else []
    seconds = int(said[-1].split()[-2]) if said else os.path.getsize(path) // 2062500
    db.execute("DELETE FROM ManualRecord WHERE filePath=?", (path,))
    db.execute("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
               "filePath) VALUES (?,?,?,?,?,?,?,?,?)", (device, address, 0, start, start + seconds, 4,
                                                        os.path.getsize(path), "", path))
folder = os.path.dirname(paths[0])
db.execute("INSERT OR REPLACE INTO RecordDisk (folder, disk) VALUES (?, ?)", (folder, os.stat(folder).st_dev))
db.commit()
PY
ls -l "${files[@]}" | tee "$out/files.txt"

export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
e2e_start_sim
# start_on_local_panel: the client started (its stall log on), logged in, on the playback page's
# local panel with the channel picked.
start_on_local_panel() {
  LUMORA_STALL_LOG="${WALK_STALL_MS:-50}" QT_QPA_PLATFORM=xcb "$dist/bin/lumora" > >(stamped >>"$out/lumora.log") 2>&1 &
  app_pid=$!
  e2e_login
  shot "$work/page0.ppm" 0 30 210 300
  click 141 383
  wait_for 30 "the playback page" region_changed "$work/page0.ppm" 0 30 210 300
  click_widget FatherTabWidget btnLocal
  dump local
  cp "$dump" "$out/local-panel.json"
  wait_for 60 "the channel in the local tree" pick_channel
}
pick_channel() {
  local xy
  for name in "Device Group" "IPC-Walk"; do
    if entry_shown "$name"; then xy="$(ui item "$dump" "$name")"; xdotool mousemove ${xy% *} ${xy#* } click 1; xdotool key Right; fi
  done
  # The channel's name is the device's once it logged in, else its number.
  for name in "IPC-Walk CH1" "Channel 1"; do
    if entry_shown "$name"; then
      xy="$(ui item "$dump" "$name")"
      xdotool mousemove ${xy% *} ${xy#* } click 1
      return 0
    fi
  done
  return 1
}

drop_cache() {
  python3 - "$@" <<'PY'
import os, sys
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDONLY)
    os.fdatasync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
PY
}
# cached_share <file>: how much of the file is in the page cache (fincore when there is one).
cached_share() { command -v fincore >/dev/null && fincore -n -o RES "$1" 2>/dev/null | tr -d ' ' || echo "?"; }

# play_button <n>: the centre of the n-th (from 0, top down) Play button of the results window.
play_button() { ui tipbutton "$dump" CSeachResultsDialog "$(tr_key PlayBack.Play)" "$1"; }
# search_button: the centre of the local panel's Search button (the tree's search field has a
# button of that name too, higher up).
search_button() {
  python3 - "$dump" <<'PY'
import json, sys
best = None
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w.get("name") == "btnSearch" and w["visible"]["w"] > 0 and (best is None or w["rect"]["y"] > best["rect"]["y"]):
            best = w
if best is None:
    sys.exit(1)
r = best["rect"]
print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
PY
}
results_rows() { dump results >/dev/null && play_button "$1" >/dev/null; }
cell_rects() { # the playback grid's cells, from a fresh dump, as "x y w h" lines
  dump cells
  python3 - "$dump" <<'PY'
import json, sys
cells = {}
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w.get("name", "").startswith("quadrixCell") and w["visible"]["w"] > 0:
            cells[int(w["name"][len("quadrixCell"):])] = w["rect"]
for n in sorted(cells):
    r = cells[n]
    print(r["x"], r["y"], r["w"], r["h"])
PY
}
cell_shot() { # cell_shot <file.ppm> <x y w h of the cell>
  import -window root -depth 8 -crop "$(($4 - 40))x$(($5 - 60))+$(($2 + 20))+$(($3 + 40))" +repage "ppm:$1" 2>/dev/null
}

rounds="${WALK_ROUNDS:-2}"
for ((round = 1; round <= rounds; round++)); do
  step "round $round: the client started afresh, the files dropped from the page cache"
  start_on_local_panel
  mapfile -t cells < <(cell_rects)
  [ "${#cells[@]}" -ge 4 ] || fail "the playback grid shows ${#cells[@]} windows, not four"
  # Where the buttons are, found once before the opens: the widget dumps run on the window
  # thread, so none is asked for while the stalls are measured.
  dump search
  read -r sx sy <<<"$(search_button)" || fail "no Search button on the local panel"
  xdotool mousemove "$sx" "$sy" click 1
  wait_for 30 "the results" results_rows 3
  for w in 0 1 2 3; do read -r bx[$w] by[$w] <<<"$(play_button "$w")"; done
  xdotool key Escape
  wait_for 30 "the results window to close" gone CSeachResultsDialog
  drop_cache "${files[@]}"
  for f in "${files[@]}"; do echo "round $round cached before: $(basename "$f") $(cached_share "$f")" >>"$out/report.txt"; done
  # The screen is watched from now on: each window's first coloured picture.
  python3 "$walks/cellwatch.py" "$work/shown$round.txt" 90 "${cells[@]:0:4}" &
  watch_pid=$!
  mark="$(date +%s.%N)"
  echo "round $round begins $mark" >>"$out/report.txt"
  for w in 0 1 2 3; do
    read -r cx cy cw ch <<<"${cells[$w]}"
    xdotool mousemove $((cx + cw / 2)) $((cy + ch / 2)) click 1
    xdotool mousemove "$sx" "$sy" click 1
    sleep 1.5 # the results window, without a widget dump
    clicked[$w]="$(date +%s.%N)"
    xdotool mousemove "${bx[$w]}" "${by[$w]}" click 1
    echo "round $round window $w: Play of $(basename "${files[$w]}") at +$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[2]) - float(sys.argv[1])))' "$mark" "${clicked[$w]}") s" >>"$out/report.txt"
    sleep 0.5
  done
  wait "$watch_pid" || true
  watch_pid=""
  for w in 0 1 2 3; do
    t="$(awk -v w="$w" '$1 == w { print $2 }' "$work/shown$round.txt")"
    if [ -n "$t" ]; then
      python3 -c 'import sys; print("round %s window %s: picture %.0f ms after its Play (%s)" % (sys.argv[1], sys.argv[2], (float(sys.argv[4]) - float(sys.argv[3])) * 1000, sys.argv[5]))' \
        "$round" "$w" "${clicked[$w]}" "$t" "$(basename "${files[$w]}")" >>"$out/report.txt"
    else
      echo "round $round window $w: no picture ($(basename "${files[$w]}"))" >>"$out/report.txt"
    fi
  done
  sleep 6 # four windows playing: the steady state after the opens
  python3 - "$out/lumora.log" "$mark" "$round" "${clicked[@]}" >>"$out/report.txt" <<'PY'
import re, sys, time
log, mark, rnd = sys.argv[1], float(sys.argv[2]), sys.argv[3]
plays = [float(t) for t in sys.argv[4:]]
stalls = []
for line in open(log, errors="replace"):
    m = re.match(r"(\d+\.\d+) stall: (\d+) ms", line)
    if m and float(m.group(1)) >= mark:
        stalls.append((int(m.group(2)), float(m.group(1))))
def said(name, lo, hi):
    part = [(ms, t) for ms, t in stalls if lo <= t - ms / 1000.0 < hi]
    print("round %s %s (+%.1f to +%.1f s): %d stalls over the bound, longest %s" % (
        rnd, name, lo - mark, hi - mark, len(part), ("%d ms" % max(part)[0]) if part else "none"))
    return part
said("before the first Play", mark, plays[0])
for i, t in enumerate(plays):
    said("window %d's open (its Play to 1 s after)" % i, t, t + 1.0)
said("the opens (first Play to 1 s after the last)", plays[0], plays[-1] + 1.0)
said("four windows playing, after the opens", plays[-1] + 1.0, time.time())
for ms, t in stalls:
    print("round %s   stall %d ms, began at +%.2f s" % (rnd, ms, t - ms / 1000.0 - mark))
PY
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
done
cat "$out/report.txt"
echo "logs in $out"
