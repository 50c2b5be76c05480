#!/usr/bin/env bash
# Shared helpers of the end-to-end scripts: a private run-time tree, the simulator, the client under a
# virtual X display, and mouse and keyboard events sent from outside (xdotool).
# Source it from a script after setting `here` to the script's folder; call e2e_enter_display first.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer); E2E_TMP (where the
# work folder goes, default /tmp); E2E_KEEP=1 keeps
# the work folder; E2E_SCREEN=<w>x<h> the virtual screen's size (default 1600x1000).

: "${LUMORA_DIST:?LUMORA_DIST must name the run-time tree}"
: "${E2E_SETUP:?E2E_SETUP must name the e2e_setup program}"

# e2e_enter_display <script>: re-runs the script on a virtual display of its own (scripts/xdisplay.sh:
# the X server picks a free number itself, so scenarios started together never meet on one)
# unless it already runs there. E2E_SCREEN (default 1600x1000) sets the display's size.
e2e_enter_display() {
  if [ -z "${E2E_INNER:-}" ]; then
    for tool in Xvfb xauth xdotool import ffprobe ffmpeg python3; do
      command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
    done
    export E2E_INNER=1
    # exec skips the exit handler: the inner run makes its own work folder, this one goes now.
    trap - EXIT
    rm -rf "$work"
    exec bash "$here/../../scripts/xdisplay.sh" -s "-screen 0 ${E2E_SCREEN:-1600x1000}x24" bash "$1"
  fi
}

# python3 resolved once to the interpreter itself: a version manager's shim first in PATH starts a
# few shell processes for every call (over a second each under load), and the checks call it
# hundreds of times.
if [ -z "${E2E_PYTHON:-}" ] && command -v python3 >/dev/null; then
  E2E_PYTHON="$(command python3 -c 'import sys; print(sys.executable)')"
  export E2E_PYTHON
fi
python3() { command "${E2E_PYTHON:-python3}" "$@"; }

work="$(mktemp -d "${E2E_TMP:-/tmp}/lumora-e2e.XXXXXX")"
dist="$work/dist"
sim_pid=""
app_pid=""
blink_pid=""
# e2e_end <pid> [seconds]: SIGTERM, then SIGKILL when the process has not ended within the bound
# (default 30 s; the program ends itself 10 s after a signal whose close hangs). Only says so: a
# scenario that passed stays passed.
e2e_end() {
  local pid=$1 bound=${2:-30} state i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < bound * 10; i++)); do
    # A child that ended stays a zombie until it is waited for.
    state="$(ps -o stat= -p "$pid" 2>/dev/null)" || break
    [[ "$state" == Z* ]] && break
    sleep 0.1
  done
  if state="$(ps -o stat= -p "$pid" 2>/dev/null)" && [[ "$state" != Z* ]]; then
    echo "process $pid ($(ps -o comm= -p "$pid" 2>/dev/null)) did not end within ${bound} s of SIGTERM; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

e2e_cleanup() {
  for pid in $app_pid $sim_pid $blink_pid; do
    e2e_end "$pid"
  done
  if [ -z "${E2E_KEEP:-}" ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "screen at failure: $work/failure.png" >&2
  E2E_KEEP=1
  echo "--- lumora log" >&2; tail -n 30 "$work/lumora.log" >&2 || true
  echo "--- devsim log" >&2; tail -n 30 "$work/devsim.log" >&2 || true
  exit 1
}
step() { echo "[$(date +%T)] $*"; }

# free_ports <address> <n>: n ports free on the address, all held while they are chosen, so they
# differ (ports chosen one call at a time may come back the same: the simulator's service and
# control port once did, and its control port could not listen).
free_ports() {
  python3 -c '
import socket, sys
held = []
for _ in range(int(sys.argv[2])):
    s = socket.socket()
    s.bind((sys.argv[1], 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))' "$1" "$2"
}
free_port() { free_ports "$1" 1; }
# A random loopback address, so parallel runs do not meet.
random_loopback() { echo "127.$((RANDOM % 200 + 20)).$((RANDOM % 200 + 1)).$((RANDOM % 200 + 1))"; }

# e2e_make_tree <roster devices xml>: copies the run-time tree into the work folder and writes a roster
# whose service and control ports are free, the demo data listing its devices and an administrator
# (user admin, password in $password).
e2e_make_tree() {
  cp -a "$LUMORA_DIST" "$dist"
  rm -rf "$dist/Organization" "$dist/demo/devsim-cache"
  mkdir -p "$dist/Organization" "$dist/demo"
  local service_port
  read -r service_port control_port < <(free_ports 127.0.0.1 2)
  cat > "$dist/demo/roster.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Roster keepAliveMs="5000">
  <Service address="127.0.0.1" port="$service_port"/>
  <Control address="127.0.0.1" port="$control_port"/>
$1
</Roster>
XML
  bash "$here/../../scripts/demo-data.sh" "$dist" >/dev/null
  password="E2e-Pass-$RANDOM-x"
  "$E2E_SETUP" "$dist/bin" "$password" || fail "cannot write the administrator"
  # The screens are told by their pixels and widgets: the processor notice of a busy machine (the
  # operator's "Don't remind me again" choice) must not open itself over what a scenario checks.
  e2e_set_config Basic ResourceHintOff true
}

# wait_for <seconds> <what> <command...>: polls the command until it succeeds. The command is run
# again on every poll, but its words are expanded once: put a "$(...)" test inside a function.
wait_for() {
  local limit=$1 what=$2; shift 2
  poll_for "$limit" "$@" || fail "timed out waiting for $what"
}
# poll_for <seconds> <command...>: as wait_for, but a timeout returns 1 for the caller to act on.
poll_for() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.25
  done
}
# Visible top-level windows as "id x y w h".
windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}
# Finds the window whose size lies in the range; sets WID WX WY WW WH.
find_window() {
  local minw=$1 maxw=$2 minh=$3 maxh=$4 line
  line="$(windows | awk -v a="$minw" -v b="$maxw" -v c="$minh" -v d="$maxh" '$4>=a && $4<=b && $5>=c && $5<=d {print; exit}')"
  [ -n "$line" ] || return 1
  read -r WID WX WY WW WH <<<"$line"
}
# Keyboard focus to the window found last (there is no window manager to give it).
focus_found() { xdotool windowfocus "$WID" 2>/dev/null || true; }
shot() { # shot <file.ppm> <x> <y> <w> <h> (relative to the window found last)
  import -window root -depth 8 -crop "$4x$5+$((WX + $2))+$((WY + $3))" +repage "ppm:$1" 2>/dev/null
}
click() { xdotool mousemove $((WX + $1)) $((WY + $2)) click 1; }
double_click() { xdotool mousemove $((WX + $1)) $((WY + $2)) click --repeat 2 --delay 80 1; }
region_changed() { # region_changed <before.ppm> <x> <y> <w> <h>
  shot "$work/now.ppm" "$2" "$3" "$4" "$5" && ! cmp -s "$1" "$work/now.ppm"
}
# settled <x> <y> <w> <h>: the region looks the same twice half a second apart.
settled() { shot "$work/s1.ppm" "$@" && sleep 0.5 && shot "$work/s2.ppm" "$@" && cmp -s "$work/s1.ppm" "$work/s2.ppm"; }

# sim_command <command...>: one command to the simulator's control port (see platform/devsim/PROTOCOL.md).
sim_command() {
  python3 - "$control_port" "$*" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
s.sendall((sys.argv[2] + "\n").encode())
answer = s.makefile().readline().strip()
print(answer)
sys.exit(0 if answer.startswith("OK") else 1)
PY
}

e2e_start_sim() {
  "$dist/bin/devsim" --roster "$dist/demo/roster.xml" >"$work/devsim.log" 2>&1 &
  sim_pid=$!
  # Its own line: "ready" alone is also in "address is already in use".
  sim_up() { grep -q -e "^devsim: ready" -e "cannot listen" "$work/devsim.log"; }
  wait_for 30 "the simulator" sim_up
  ! grep -q "cannot listen" "$work/devsim.log" || fail "the simulator could not take its ports: $(grep "cannot listen" "$work/devsim.log")"
}
e2e_start_client() {
  QT_QPA_PLATFORM=xcb "$dist/bin/lumora" >>"$work/lumora.log" 2>&1 &
  app_pid=$!
}
# e2e_login [user] [password]: types into the login dialog and waits for the 1024x768 main window.
e2e_login() {
  wait_for 60 "the login dialog" find_window 600 900 350 600
  click 380 150
  xdotool key ctrl+a
  xdotool type --delay 40 "${1:-admin}"
  xdotool key Tab
  xdotool type --delay 40 "${2:-$password}"
  xdotool key Return
  wait_for 60 "the main window" find_window 1000 1599 700 999
  [ "$WW" = 1024 ] && [ "$WH" = 768 ] || fail "main window is ${WW}x${WH}, the layouts expect 1024x768"
}

# e2e_set_config <section> <key> <value>: sets a key of the data folder's Config.ini (added when missing).
e2e_set_config() {
  python3 - "$dist/Organization/Config.ini" "$1" "$2" "$3" <<'PY'
import sys
path, section, key, value = sys.argv[1:]
lines = open(path, encoding="utf-8").read().split("\n")
out, current, done = [], None, False
for line in lines:
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        if current == section and not done:
            out.insert(len(out) - (1 if out and out[-1] == "" else 0), "%s=%s" % (key, value))
            done = True
        current = s[1:-1]
    elif current == section and s.split("=", 1)[0].strip() == key:
        if not done:
            out.append("%s=%s" % (key, value))
            done = True
        continue
    out.append(line)
if not done:
    if current != section:
        out += ["", "[%s]" % section]
    out.append("%s=%s" % (key, value))
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
}

# The live page in the 1024x768 main window (dark skin): the organisation tree on the left, the
# 2x2 grid right of it, every cell with a 20-pixel tool bar above its picture.
grid_x=210; grid_y=30; cell_w=404; cell_h=349; bar_h=20
tree_x=134; tree_group_y=121; tree_first_channel_y=165; tree_row=22
cell_x() { echo $((grid_x + ($1 % 2) * cell_w)); }
cell_y() { echo $((grid_y + ($1 / 2) * cell_h)); }
picture() { # picture <file.ppm> <cell>: the middle of a cell's picture
  shot "$1" $(($(cell_x "$2") + 40)) $(($(cell_y "$2") + bar_h + 40)) $((cell_w - 80)) $((cell_h - bar_h - 80))
}
cell_colourful() { picture "$work/cell$1.ppm" "$1" && python3 "$here/ppmcheck.py" colourful "$work/cell$1.ppm" >/dev/null; }
# cell_moving <cell>: coloured, and a second later not the same picture.
cell_moving() {
  cell_colourful "$1" || return 1
  picture "$work/move_a$1.ppm" "$1"; sleep 1; picture "$work/move_b$1.ppm" "$1"
  python3 "$here/ppmcheck.py" differ "$work/move_a$1.ppm" "$work/move_b$1.ppm" >/dev/null \
    && python3 "$here/ppmcheck.py" colourful "$work/move_b$1.ppm" >/dev/null
}
# The live grid in any split, by the widget dump (LUMORA_WIDGET_DUMP must be set). grid_cells
# <count>: from one fresh dump, the screen rectangles of cells 0..count-1 into cell_rect[n]
# ("x y w h"); fails when one of them is not on screen.
grid_cells() { # grid_cells <count> [window class, the main window's by default]
  local n r
  dump cells
  cell_rect=()
  for ((n = 0; n < $1; n++)); do
    r="$(ui rect "$dump" "${2:-FatherTabWidget}" "quadrixCell$n")" || return 1
    cell_rect[n]="$r"
  done
}
# grid_shot <file.ppm> <cell> picture|bar: the middle of the cell's picture, or its tool bar (the
# top bar_h pixels, where the record dot is).
grid_shot() {
  local x y w h
  read -r x y w h <<<"${cell_rect[$2]}"
  if [ "$3" = bar ]; then
    import -window root -depth 8 -crop "${w}x${bar_h}+${x}+${y}" +repage "ppm:$1" 2>/dev/null
  else
    import -window root -depth 8 -crop "$((w - 40))x$((h - bar_h - 40))+$((x + 20))+$((y + bar_h + 20))" +repage \
      "ppm:$1" 2>/dev/null
  fi
}
grid_cell_colourful() { grid_shot "$work/grid$1.ppm" "$1" picture && python3 "$here/ppmcheck.py" colourful "$work/grid$1.ppm" >/dev/null; }
# grid_cell_moving <cell>: coloured, and a second later not the same picture.
grid_cell_moving() {
  grid_cell_colourful "$1" || return 1
  grid_shot "$work/grid_a$1.ppm" "$1" picture; sleep 1; grid_shot "$work/grid_b$1.ppm" "$1" picture
  python3 "$here/ppmcheck.py" differ "$work/grid_a$1.ppm" "$work/grid_b$1.ppm" >/dev/null \
    && python3 "$here/ppmcheck.py" colourful "$work/grid_b$1.ppm" >/dev/null
}
# grid_split <n>: clicks the grid's split button of n windows.
grid_split() {
  local xy
  dump split
  xy="$(tool_button "$(tr_key Quadrix.Windows) $1")" || fail "no split button of $1 windows"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
# e2e_window_plays_quietly <cell>: the grid's cell shows a moving picture and says nothing over it
# (no notice of a logged-out or deleted device).
e2e_window_plays_quietly() {
  grid_cells $(($1 + 1)) && grid_cell_moving "$1" && dump probe && [ -z "$(widget text CVideoWidget - "$1")" ]
}
# e2e_record_window <cell> [window class]: presses the record button in the tool bar of that cell of
# the live grid (of the main window, or of a detached one); e2e_recording_file then prints the
# recording written since (none: status 1).
e2e_record_window() {
  local xy x y w h
  touch "$work/record.mark"
  # The cell is made the active one first, as the operator's click on its picture does.
  grid_cells $(($1 + 1)) "${2:-FatherTabWidget}" || fail "no cell $1 on screen"
  read -r x y w h <<<"${cell_rect[$1]}"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  dump record
  xy="$(python3 - "$dump" "$1" "$(tr_key "Quadrix.Local recording")" "${2:-FatherTabWidget}" <<'PY'
import json, sys
path, cell, tip, within = sys.argv[1], "quadrixCell" + sys.argv[2], sys.argv[3], sys.argv[4]
widgets = [w for window in json.load(open(path))["windows"] if window.get("class") == within for w in window["widgets"]]
box = next((w["rect"] for w in widgets if w["name"] == cell and w["visible"]["w"] > 0), None)
for w in widgets:
    r = w["rect"]
    x, y = r["x"] + r["w"] // 2, r["y"] + r["h"] // 2
    if box and w["class"] == "CQuadrixButton" and w.get("tooltip") == tip and w["visible"]["w"] > 0 \
            and box["x"] <= x < box["x"] + box["w"] and box["y"] <= y < box["y"] + box["h"]:
        print("%d %d" % (x, y))
        sys.exit(0)
sys.exit(1)
PY
)" || fail "no record button in cell $1"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
e2e_recording_file() {
  find "$dist" -path "$dist/bin" -prune -o -type f -newer "$work/record.mark" \( -iname '*.mp4' -o -iname '*.avi' \
    -o -iname '*.h264' -o -iname '*.265' -o -iname '*.mkv' -o -iname '*.ts' \) -print | head -n 1 | grep .
}
# e2e_mp4_fragments <file>: the fragments of an MP4 (its top-level moof boxes), as "start" lines.
e2e_mp4_fragments() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if size == 1 and at + 16 <= len(data):
        size = struct.unpack(">Q", data[at + 8:at + 16])[0]
    if size < 8 or at + size > len(data):
        break
    if kind == b"moof":
        print(at)
    at += size
PY
}
# e2e_sim_logins: how many logins the simulator has let in so far (its log's lines).
e2e_sim_logins() { grep -c " logged in$" "$work/devsim.log" || true; }
# e2e_playback_tick <channel>: on the playback page just opened (dark skin, 1024x768), expands the
# device tree and ticks that channel (from 1) of the first device.
e2e_playback_tick() {
  local root_y=161 row=18
  shot "$work/ptree0.ppm" 0 30 210 300
  click 23 $root_y
  wait_for 20 "the device row" region_changed "$work/ptree0.ppm" 0 30 210 300
  shot "$work/ptree1.ppm" 0 150 210 100
  click 37 $((root_y + row))
  wait_for 20 "the channel rows" region_changed "$work/ptree1.ppm" 0 150 210 100
  shot "$work/ptree2.ppm" 0 150 210 100
  click 84 $((root_y + (1 + $1) * row))
  wait_for 20 "the tick of channel $1" region_changed "$work/ptree2.ppm" 0 150 210 100
}
# e2e_download_first_result: the playback page's results (their button at the page's foot, in the
# main window found last) and the download button of the first row; finds the results window.
e2e_download_first_result() {
  local tip x y
  tip="$(tr_key PlayBack.Download)"
  click 164 746
  wait_for 60 "the results window" find_window 560 700 380 520
  download_shown() { dump results >/dev/null && first_download "$tip" >/dev/null; }
  wait_for 60 "the result rows" download_shown
  read -r x y <<<"$(first_download "$tip")"
  xdotool mousemove "$x" "$y" click 1
}
# e2e_download_status: from a fresh dump, the status line of the download list's first row (empty
# while it runs without a word: the line is hidden then); status 1 when the list shows no row.
e2e_download_status() {
  dump probe && python3 - "$dump" <<'PY'
import json, sys
shown = [w for window in json.load(open(sys.argv[1]))["windows"] if window["class"] == "CDownloadDialog"
         for w in window["widgets"] if w["visible"]["h"] > 0]
# A row shows its progress bar, its status line or both (a failed one the line alone).
cells = [w for w in shown if w["class"] == "QProgressBar" or w.get("name") == "lblStatus"]
if not cells:
    sys.exit(1)
first = min(cells, key=lambda w: w["rect"]["y"])
print(first.get("text", "") if first.get("name") == "lblStatus" else "")
PY
}
# e2e_new_tab <page>: the title row's new tab button, then that page's tile (by its name).
e2e_new_tab() {
  click_widget FatherTabWidget titleAddTab painted
  click_widget FatherTabWidget "$1"
}
# e2e_open_live_page: from the home tile; waits for the tree to settle.
e2e_open_live_page() {
  shot "$work/tree0.ppm" 0 30 210 300
  click 141 151
  wait_for 30 "the live page" region_changed "$work/tree0.ppm" 0 30 210 300
  wait_for 30 "the tree to settle" settled 0 30 210 300
}
# e2e_expand_device: opens the first device's channel rows in the organisation tree.
# The channel rows come with the device's login: on a busy machine the arrow may be clicked while
# the device has none yet, so it is clicked again until rows show below the device's row (the
# region below it changes; the device row's own highlight is left out).
e2e_expand_device() {
  local end=$((SECONDS + 90))
  shot "$work/tree1.ppm" 0 $((tree_first_channel_y - 9)) 210 $((4 * tree_row))
  until region_changed "$work/tree1.ppm" 0 $((tree_first_channel_y - 9)) 210 $((4 * tree_row)); do
    [ "$SECONDS" -lt "$end" ] || fail "timed out waiting for the channel rows"
    click 41 143
    poll_for 8 region_changed "$work/tree1.ppm" 0 $((tree_first_channel_y - 9)) 210 $((4 * tree_row)) && break
  done
}
# kelvo_pids: backup programs of this tree, by their program file.
kelvo_pids() {
  local p
  for p in $(pgrep -x Kelvo3 -U "$(id -u)" 2>/dev/null); do
    [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$(readlink -f "$dist/bin/Kelvo3")" ] && echo "$p"
  done
  return 0
}
# e2e_wait_exit <seconds>: waits for the client to end; sets app_status.
e2e_wait_exit() {
  local end=$((SECONDS + $1))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$end" ] || fail "the client did not end within $1 s"
    sleep 0.25
  done
  app_status=0
  wait "$app_pid" || app_status=$?
  app_pid=""
}

# ---------------------------------------------------------------- widgets by name
# With LUMORA_WIDGET_DUMP naming a folder the program describes its visible widgets on request
# (src/app/widgetdump.h); these helpers find and drive widgets, menu entries and rows through it.
ui() { python3 "$here/uicheck.py" "$@"; }
# dump <name>: asks the running program for its visible widgets; the answer is $dump.
dump() {
  dump="$LUMORA_WIDGET_DUMP/$1.json"
  rm -f "$dump"
  echo "$1" >"$LUMORA_WIDGET_DUMP/request.tmp"
  mv "$LUMORA_WIDGET_DUMP/request.tmp" "$LUMORA_WIDGET_DUMP/request"
  wait_for 30 "the widget dump $1" test -s "$dump"
}
shown() { dump probe && ui geometry "$dump" "$1" >/dev/null; }
# wait_window <class>: until a window of that class is shown; sets WX WY WW WH.
wait_window() {
  wait_for 60 "the window $1" shown "$1"
  read -r WX WY WW WH < <(ui geometry "$dump" "$1")
}
gone() { dump probe && ! ui geometry "$dump" "$1" >/dev/null; }
wait_gone() { wait_for 30 "the window $1 to close" gone "$1"; }
# at <window class> <object name> [class]: the centre of a widget, from a fresh dump.
at() { dump probe && ui find "$dump" "$@" >/dev/null; }
click_widget() {
  local xy
  wait_for 30 "the widget $2 in $1" at "$@"
  xy="$(ui find "$dump" "$@")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
entry_shown() { dump probe && ui item "$dump" "$@" >/dev/null; }
click_entry() { # click_entry <menu text or row> [n-th such]
  local xy
  wait_for 30 "the menu entry $1" entry_shown "$@"
  xy="$(ui item "$dump" "$@")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
type_into() { # type_into <window class> <object name> <text>
  click_widget "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
}
# tr_key <key>: the English text of a translation key.
tr_key() { awk -F= -v k="$1" 'index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }' "$dist/Language/English.ini"; }
tab_shown() { dump probe && ui tab "$dump" "$1" >/dev/null; }
# click_tab <tab text>: a tab past the part of its bar on screen (more tabs than fit) is chosen
# from its window's tab list, as the operator reaches it; clicking at its place would hit the
# title row's buttons.
click_tab() {
  local xy status=0
  wait_for 30 "the tab $1" tab_shown "$1"
  xy="$(ui tabshown "$dump" "$1")" || status=$?
  if [ "$status" = 3 ] && ui find "$dump" "$xy" titleTabList >/dev/null; then
    click_widget "$xy" titleTabList
    wait_window QMenu
    click_entry "$1"
    wait_gone QMenu
    return
  fi
  # Other bars (dialogs) keep the plain click at the tab's place.
  [ "$status" = 0 ] || xy="$(ui tab "$dump" "$1")" || fail "the tab $1 is gone"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}

# ---------------------------------------------------------------- shared by the longer scenarios
# e2e_empty_data: a data folder of a first run, with the one group and no device.
e2e_empty_data() {
  cat > "$dist/Organization/data.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<GlobalID ID="1"/>
<OrgInfo>
    <Org ID="0" OrgName="Device Group" OrgID="0" OrgType="0"/>
</OrgInfo>
<DeviceInfo/>
XML
  chmod 600 "$dist/Organization/data.xml"
}
# widget_field <window class> <object name> <field>: text or visible x/y of a widget in the last dump.
widget_field() {
  python3 - "$dump" "$@" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for win in d["windows"]:
    if win["class"] != sys.argv[2]:
        continue
    for w in win["widgets"]:
        if w["name"] == sys.argv[3]:
            print(w.get("text", "") if sys.argv[4] == "text" else w["visible"][sys.argv[4]])
            sys.exit(0)
sys.exit(1)
PY
}
# widget <field> <class> [name] [n]: "x y w h" (or the tool tip, or the text) of the n-th visible widget of the
# class (and object name) in the last dump.
widget() {
  python3 - "$dump" "$@" <<'PY'
import json, sys
path, field, cls = sys.argv[1:4]
name = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] != "-" else None
n = int(sys.argv[5]) if len(sys.argv) > 5 else 0
found = []
for window in json.load(open(path))["windows"]:
    for w in window["widgets"]:
        v = w.get("visible", w["rect"])
        if w["class"] == cls and (name is None or w["name"] == name) and v["w"] > 0 and v["h"] > 0:
            found.append(w)
if len(found) <= n:
    sys.exit(1)
w = found[n]
if field == "tip":
    print(w.get("tooltip", ""))
elif field == "text":
    print(w.get("text", ""))
else:
    r = w["rect"]
    print("%d %d %d %d" % (r["x"], r["y"], r["w"], r["h"]))
PY
}
# The PTZ state of channel 0 of a simulated camera, as its control port reports it.
# ptz_field <device id> <name>; ptz_position <device id>: "pan/tilt/zoom".
ptz_field() { sim_command ptz "$1" 0 | tr ' ' '\n' | awk -F= -v k="$2" '$1==k {print $2; exit}'; }
ptz_position() { echo "$(ptz_field "$1" pan)/$(ptz_field "$1" tilt)/$(ptz_field "$1" zoom)"; }
# ptz_hold <device id> <x> <y> <field> <at least>: presses the PTZ pad there (in the window found
# last) until the camera's field has moved that far (tenths of a degree), then releases it.
ptz_hold() {
  local dev=$1 x=$2 y=$3 field=$4 goal=$5
  xdotool mousemove $((WX + x)) $((WY + y)) mousedown 1
  ptz_turned() { [ "$(ptz_field "$dev" "$field")" -ge "$goal" ]; }
  ptz_still() { [ "$(ptz_field "$dev" moving)" = - ]; }
  wait_for 30 "the camera to turn ($field)" ptz_turned
  xdotool mouseup 1
  wait_for 30 "the camera to stop" ptz_still
}

# ptz_pad: the PTZ pad's centre (pad_x pad_y) in the window found last, from a fresh dump: the
# panel's rows move with its layout and skin.
ptz_pad() {
  local x y
  wait_for 30 "the PTZ pad" at FatherTabWidget btnptz
  read -r x y < <(ui find "$dump" FatherTabWidget btnptz)
  pad_x=$((x - WX)); pad_y=$((y - WY))
}

# ---------------------------------------------------------------- steps of several scenarios
# e2e_device_id [address]: the record id in data.xml of the device at that address (any device
# without one).
e2e_device_id() {
  python3 - "$dist/Organization/data.xml" "${1:-}" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for m in re.finditer(r"<Device\b[^>]*>", text):
    if not sys.argv[2] or 'Adress="%s"' % sys.argv[2] in m.group(0):
        print(re.search(r'\bID="(\d+)"', m.group(0)).group(1))
        break
PY
}
# e2e_restore_live <device id>...: the live page comes back at the start in the 2x2 split with the
# first channel of each device in a window of its own, in that order.
e2e_restore_live() {
  local n=0 id
  e2e_set_config Basic Init 2
  e2e_set_config Basic RecoverPreview true
  {
    echo '<?xml version="1.0" encoding="UTF-8" ?>'
    echo '<preview>'
    echo '    <monitor ScreenNumber="10" bProj="0" ProjName="">'
    for id in "$@"; do
      echo "        <Wnd WndNo=\"$n\" RealPlayType=\"1\" DevID=\"$id\" ChannelNo=\"0\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" />"
      n=$((n + 1))
    done
    echo '    </monitor>'
    echo '</preview>'
  } >"$dist/Organization/preview.xml"
  chmod 600 "$dist/Organization/preview.xml"
}
# e2e_alarm_link <device id> <sensor attributes> [policy elements] [inputs]: alarmlink.xml with the
# device's alarm inputs (default: input 0) linked as given and armed all day every day, as the
# event configuration page saves it.
e2e_alarm_link() {
  local d input
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<AlarmLink>'
    for input in ${4:-0}; do
      echo "  <AlarmDevice DevID=\"$1\" Channel=\"$input\" ChannelType=\"1\">"
      echo "    <AlarmSensor $2>"
      for d in 0 1 2 3 4 5 6; do
        echo "      <Time Week=\"$d\" BeginHour=\"0\" BeginMin=\"0\" BeginSec=\"0\" EndHour=\"24\" EndMin=\"0\" EndSec=\"0\"/>"
      done
      [ -z "${3:-}" ] || echo "      $3"
      echo '    </AlarmSensor>'
      echo '  </AlarmDevice>'
    done
    echo '</AlarmLink>'
  } >"$dist/Organization/alarmlink.xml"
  chmod 600 "$dist/Organization/alarmlink.xml"
}
# drag <x0> <y0> <x1> <y1>: a left-button drag in small steps (screen coordinates).
drag() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i
  xdotool mousemove "$x0" "$y0" mousedown 1
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 12)) $((y0 + (y1 - y0) * i / 12))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
}
map_named() { dump probe && [ "$(ui text "$dump" FatherTabWidget m_leMapName)" = "$1" ]; }
# e2e_emap_add_map <picture file> <map name> [command] [typed]: on the e-map page, adds the picture
# as a map through the add picture dialog and its file chooser (the command runs once the dialog
# shows), and opens it. With "typed" a path with no file behind it is typed into the Picture field
# first: it must land there (not in Name), and OK must refuse it and say why.
e2e_emap_add_map() {
  local xy
  click_widget FatherTabWidget newMapSource
  wait_window CEditMapSources
  [ -z "${3:-}" ] || $3
  if [ "${4:-}" = typed ]; then
    type_into CEditMapSources filepath "$1.none"
    path_typed() { dump probe && [ "$(ui text "$dump" CEditMapSources filepath)" = "$1.none" ] \
      && [ -z "$(ui text "$dump" CEditMapSources mapName)" ]; }
    wait_for 30 "the typed path in the Picture field, Name still empty" path_typed "$1"
    type_into CEditMapSources mapName "$2"
    click_widget CEditMapSources btnOk
    wait_window CInformation
    told_no_file() {
      dump probe && [ "$(ui text "$dump" CInformation labtext)" = "$(tr_key "Emap.There is no picture file at that path!")" ]
    }
    wait_for 30 "the message that no picture file is at the typed path" told_no_file
    click_widget CInformation btnOk
    wait_gone CInformation
  fi
  click_widget CEditMapSources browse
  wait_window QFileDialog
  type_into QFileDialog fileNameEdit "$1"
  xdotool key Return
  wait_gone QFileDialog
  type_into CEditMapSources mapName "$2"
  click_widget CEditMapSources btnOk
  wait_gone CEditMapSources
  wait_for 30 "the map in the picture strip" entry_shown "$2"
  xy="$(ui item "$dump" "$2")"
  xdotool mousemove ${xy% *} ${xy#* } click --repeat 2 --delay 80 1
  wait_for 30 "the map opened" map_named "$2"
}
# e2e_emap_place <device row>: drags the device's first channel left of the map's middle and its
# first alarm input right of it; sets map_x map_y (the middle, screen coordinates).
e2e_emap_place() {
  local channel_row="$1 CH1" input_row cx cy ix iy vx vy vw vh
  input_row="$(tr_key "Device.Alarm Channel") 1"
  click_entry "Device Group"
  xdotool key Right
  wait_for 90 "the device in the tree" entry_shown "$1"
  click_entry "$1"
  xdotool key Right
  wait_for 30 "the channel row" entry_shown "$channel_row"
  wait_for 30 "the alarm input row" entry_shown "$input_row"
  read -r vx vy vw vh < <(ui rect "$dump" FatherTabWidget emapEditView)
  map_x=$((vx + vw / 2)); map_y=$((vy + vh / 2))
  read -r cx cy < <(ui item "$dump" "$channel_row")
  drag "$cx" "$cy" $((map_x - 180)) "$map_y"
  read -r ix iy < <(ui item "$dump" "$input_row")
  drag "$ix" "$iy" $((map_x + 60)) "$map_y"
}
# emap_blink_box <x> <y> <w> <h> <seconds>: screenshots of that screen region (an e-map view)
# for at least that long; prints the box "x0 y0 x1 y1" (screen) of the pixels seen both yellow
# and green - the label of a blinking icon (400 ms a colour) - and fails when there are too few.
emap_blink_box() {
  blink_record_start "$@" 30
  blink_record_box 0 && echo "$blink_box"
}
# blink_record_start <x> <y> <w> <h> <seconds> [max shots]: emap_blink_box's screenshots taken in
# the background while the script goes on (closing a window over the region, say); blink_record_box
# <since> then waits for them, reads only those taken at or after <since> (seconds since 1970) and
# sets blink_box to the label's box, or to nothing when it fails. Call the pair in one shell (not
# the first inside "$(...)" and the second outside): the shots are a child of the caller's shell.
blink_record_start() {
  blink_folder="$work/blink-$RANDOM"
  blink_origin="$1 $2"
  python3 "$here/blinkshots.py" record "$blink_folder" "$1" "$2" "$3" "$4" "$5" "${6:-170}" &
  blink_pid=$!
}
blink_record_box() {
  local found x y x0 y0 x1 y1
  wait "$blink_pid" || true
  blink_pid=""
  blink_box=""
  found="$(python3 "$here/blinkshots.py" box "$blink_folder" "$1")" || found=""
  rm -rf "$blink_folder"
  [ -n "$found" ] || return 1
  read -r x y <<<"$blink_origin"
  read -r x0 y0 x1 y1 <<<"$found"
  blink_box="$((x + x0)) $((y + y0)) $((x + x1)) $((y + y1))"
}
# open_settings: the system settings dialog from the title row's settings button.
open_settings() {
  click_widget FatherTabWidget titleSetting painted
  wait_window CSystemConfig
}
settled_dialog() { settled 0 0 "$WW" "$WH"; }
# goto_group <navigation button>: scrolls the settings dialog to that group.
goto_group() {
  click_widget CSystemConfig "$1"
  wait_for 30 "the scrolling to end" settled_dialog
}
# e2e_choose_light_skin: in the open settings dialog, picks the light skin (not saved yet).
e2e_choose_light_skin() {
  goto_group btnSystemAndLanguage
  click_widget CSystemConfig cmbSkin
  wait_window QComboBoxPrivateContainer
  xdotool key Down Return
  light_chosen() { dump probe && ui find "$dump" CSystemConfig cmbSkin >/dev/null && [ "$(ui text "$dump" CSystemConfig cmbSkin)" = "$(tr_key Main.Light)" ]; }
  wait_for 30 "the light skin chosen" light_chosen
}
# e2e_adopt_restarted: the program restarted itself; its new process becomes app_pid.
e2e_adopt_restarted() {
  restarted() { app_pid="$(pgrep -n -f -- "$dist/bin/lumora" || true)"; [ -n "$app_pid" ]; }
  wait_for 60 "the restarted program" restarted
}
# e2e_check_preview <windows> [screen number]: after a close, preview.xml holds the layout (default
# 10, the 2x2 split) with that many windows. When the meter saw the machine overloaded at this exit
# the rule is to keep the previous file: then one is written by hand in the same format, the first
# <windows> channels of the first device, so the restore can still be checked.
e2e_check_preview() {
  local org="$dist/Organization" dev_id n kept screen="${2:-10}"
  kept="$(grep -c "preview.xml kept as it was" "$work/lumora.log" || true)"
  if [ "$kept" -gt "${e2e_kept_seen:-0}" ]; then
    e2e_kept_seen=$kept
    step "overload at exit: preview.xml not written, as the rule says; restoring one written by hand"
    dev_id="$(e2e_device_id)"
    {
      echo '<?xml version="1.0" encoding="UTF-8" ?>'
      echo '<preview>'
      echo "    <monitor ScreenNumber=\"$screen\" bProj=\"0\" ProjName=\"\">"
      for ((n = 0; n < $1; n++)); do
        echo "        <Wnd WndNo=\"$n\" RealPlayType=\"1\" DevID=\"$dev_id\" ChannelNo=\"$n\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" />"
      done
      echo '    </monitor>'
      echo '</preview>'
    } >"$org/preview.xml"
    chmod 600 "$org/preview.xml"
  else
    [ -f "$org/preview.xml" ] || fail "no preview.xml was written"
    grep -q "ScreenNumber=\"$screen\"" "$org/preview.xml" || { cat "$org/preview.xml" >&2; fail "preview.xml does not hold the layout $screen"; }
    [ "$(grep -c '<Wnd ' "$org/preview.xml")" = "$1" ] || { cat "$org/preview.xml" >&2; fail "preview.xml does not hold $1 windows"; }
  fi
}
# e2e_close_client: the title row's close button and its question, then the program ends.
e2e_close_client() {
  wait_for 30 "the main window" find_window 1000 1599 700 999
  click $((WW - 18)) 12
  wait_for 30 "the question" find_window 280 380 130 220
  focus_found
  click 192 138 # OK
  e2e_wait_exit 60
}
ini_value() { # ini_value <group> <key>: a value of the data folder's Config.ini
  python3 - "$dist/Organization/Config.ini" "$1" "$2" <<'PY'
import configparser, sys
c = configparser.RawConfigParser(strict=False); c.optionxform = str; c.read(sys.argv[1], encoding="utf-8")
print(c.get(sys.argv[2], sys.argv[3], fallback=""))
PY
}
# brightness <file.ppm>: the mean brightness of the picture, 0-255.
brightness() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts, pos = [], 0
while len(parts) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    parts.append(data[pos:end]); pos = end
pixels = data[pos + 1:]
print(sum(pixels) // max(len(pixels), 1))
PY
}
# The alarm badge and the alarm video pop-up.
text_of() { ui text "$dump" "$1" "$2"; }
# badge_reads <count>: the alarm badge shows that many unhandled alarms.
badge_reads() { dump probe && [ "$(text_of CAlarmEventDialog label)" = "$1" ]; }
# The picture of the pop-up's first window (inside its 20-pixel tool bar).
popup_cell() {
  local x y w h
  read -r x y w h < <(ui rect "$dump" CAlarmVideoDlg quadrixCell0) || return 1
  import -window root -depth 8 -crop "$((w - 40))x$((h - 60))+$((x + 20))+$((y + 40))" +repage "ppm:$1" 2>/dev/null
}
popup_moving() {
  dump probe && popup_cell "$work/pop_a.ppm" || return 1
  python3 "$here/ppmcheck.py" colourful "$work/pop_a.ppm" >/dev/null || return 1
  sleep 1
  popup_cell "$work/pop_b.ppm" && python3 "$here/ppmcheck.py" differ "$work/pop_a.ppm" "$work/pop_b.ppm" >/dev/null
}
# rows_shown <table> <count>: the main window's table of that name shows that many rows.
rows_shown() { dump probe && [ "$(ui rows "$dump" FatherTabWidget "$1")" = "$2" ]; }
# page_shot <name>: with E2E_SCREENSHOTS naming a folder, a small picture of the main window there
# (<name>.png, 800 pixels wide, 256 colours).
page_shot() {
  [ -n "${E2E_SCREENSHOTS:-}" ] || return 0
  wait_for 30 "the main window" find_window 1000 1599 700 999
  mkdir -p "$E2E_SCREENSHOTS"
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage png:- \
    | convert png:- -resize 800x -dither None -colors 256 "PNG8:$E2E_SCREENSHOTS/$1.png"
}
# first_download <tool tip>: the centre of the topmost download button of the search results in the
# last dump.
first_download() {
  python3 - "$dump" "$1" <<'PY'
import json, sys
best = None
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CSeachResultsDialog":
        continue
    for w in window["widgets"]:
        if w["class"] == "QPushButton" and w.get("tooltip") == sys.argv[2] and w["visible"]["w"] > 0:
            if best is None or w["rect"]["y"] < best["rect"]["y"]:
                best = w
if best is None:
    sys.exit(1)
r = best["rect"]
print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
PY
}
# The playback page's device panel in the main window found last (dark skin, 1024x768).
# e2e_playback_yesterday: puts the search on yesterday (the day section of the start time, one
# step down). The click goes on the year, always the first section ("yyyy-MM-dd HH:mm:ss"), and
# Tab walks to the section to step.
e2e_playback_yesterday() {
  shot "$work/date0.ppm" 0 650 210 80
  click 14 661
  if [ "$(date +%-d)" != 1 ]; then
    xdotool key Tab Tab
  elif [ "$(date +%-m)" != 1 ]; then
    # The day section cannot step below the 1st: step the month section instead, which puts the
    # search on the first of last month (on the 1st of January the year section: a year back), a
    # past day with recordings too when the roster keeps them that long.
    xdotool key Tab
  fi
  xdotool key Down
  wait_for 20 "the dates to change" region_changed "$work/date0.ppm" 0 650 210 80
}
# e2e_playback_search: searches and waits for the time bar to show the recordings; sets bar_l
# bar_t bar_w bar_h (the time bar, screen coordinates).
e2e_playback_search() {
  dump page
  read -r bar_l bar_t bar_w bar_h <<<"$(widget rect CQuadrixTimeBar)" || fail "no time bar on the page"
  import -window root -depth 8 -crop "${bar_w}x${bar_h}+${bar_l}+${bar_t}" +repage "ppm:$work/bar0.ppm" 2>/dev/null
  click 68 746
  bar_coloured() {
    import -window root -depth 8 -crop "${bar_w}x${bar_h}+${bar_l}+${bar_t}" +repage "ppm:$work/bar1.ppm" 2>/dev/null \
      && ! cmp -s "$work/bar0.ppm" "$work/bar1.ppm"
  }
  wait_for 60 "the time bar to show the recordings" bar_coloured
}
# The playback page's local panel. e2e_local_channel <group> <device>: a new playback tab, its local
# panel, and the device's first channel chosen in the local tree.
e2e_local_channel() {
  e2e_new_tab Playback
  wait_window FatherTabWidget
  click_widget FatherTabWidget btnLocal
  wait_for 30 "the local panel" at FatherTabWidget LocalPlaybackMenuwnd
  click_entry "$1"
  xdotool key Right
  wait_for 30 "the camera in the local tree" entry_shown "$2"
  click_entry "$2"
  xdotool key Right
  wait_for 30 "channel 1 in the local tree" entry_shown "$2 CH1"
  click_entry "$2 CH1"
}
# The local panel lists one record type at a time: the live window's recordings are manual ones,
# the backup program's time records. choose_type <entry>: picks it in the record type list.
type_is() { dump probe && [ "$(ui text "$dump" FatherTabWidget cmbRecordType)" = "$1" ]; }
choose_type() {
  type_is "$1" && return
  click_widget FatherTabWidget cmbRecordType
  wait_window QComboBoxPrivateContainer
  if [ "$1" = "$(tr_key "PlayBack.Time Records")" ]; then xdotool key Up Return; else xdotool key Down Return; fi
  wait_for 30 "the record type $1" type_is "$1"
}
# The panel's search button (the tree's search field has a button of that name too).
search_button() { dump probe && widget_xy FatherTabWidget btnSearch "$(tr_key PlayBack.Search)"; }
widget_xy() {
  python3 - "$dump" "$@" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if window["class"] == sys.argv[2] and w["name"] == sys.argv[3] and w.get("text") == sys.argv[4] \
                and w["visible"]["w"] > 0:
            r = w["visible"]
            print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
            sys.exit(0)
sys.exit(1)
PY
}
press_search() {
  local xy
  wait_for 30 "the search button" search_button
  xy="$(search_button)"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
listed_rows() { dump probe && ui rows "$dump" CSeachResultsDialog tableWidget; }
lists_at_least() { local n; n="$(listed_rows)" && [ "$n" -ge "$1" ]; }
# e2e_local_search <type> <rows>: the search of that record type opens its results, at least that
# many rows, and no message.
e2e_local_search() {
  choose_type "$1"
  press_search
  wait_window CSeachResultsDialog
  wait_for 30 "the results to list $2 rows of $1" lists_at_least "$2"
  if shown CInformation; then fail "a message at the search: $(ui text "$dump" CInformation labtext)"; fi
}
# tool_button <tool tip>: the centre of a grid tool button of that tip in the last dump.
tool_button() {
  python3 - "$dump" "$1" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w["class"] == "CQuadrixButton" and w.get("tooltip") == sys.argv[2] and w["visible"]["w"] > 0:
            r = w["rect"]
            print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
            sys.exit(0)
sys.exit(1)
PY
}

# ---------------------------------------------------------------- record disks
# Walks that swap the disk at the record folder of the live window and of the backup program.
# They set `records` (the record folder, a mount point) and `data` (the data folder) first.

# disk_need_root: such a walk is skipped with words (exit 77) without root, which the mounts need.
disk_need_root() {
  [ "$(id -u)" = 0 ] && return
  echo "skipped: mounting the record disks needs root"
  exit 77
}
# disk_unmount_all: nothing mounted at the record folder any more.
disk_unmount_all() {
  local n
  for n in 1 2 3 4; do
    mountpoint -q "$records" || break
    umount "$records" 2>/dev/null || umount -l "$records" 2>/dev/null || true
  done
}
# end_both_programs: the client and the backup program ended (before their disk goes).
end_both_programs() {
  local p
  for p in $app_pid $(kelvo_pids); do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  app_pid=""
}
# disk_finish: the exit handler of such a walk: both programs ended, the record folder unmounted.
disk_finish() {
  end_both_programs
  disk_unmount_all
  e2e_cleanup
}
# disk_make <image>: a sparse ext4 disk image, larger than the one gigabyte both programs keep free.
disk_make() { truncate -s 3G "$1" && mkfs.ext4 -q -F "$1" >/dev/null 2>&1; }
# disk_configure <device id> [roster lines]: a tree with one simulated camera (the lines go into
# its roster entry: its records, say); both programs record in files of one minute, the live
# window into the record folder, the backup program into $backup_records (the record folder when
# not set).
disk_configure() {
  local addr
  addr="$(random_loopback)"
  e2e_make_tree "  <Device id=\"$1\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-1D\"
          channels=\"1\" mainSize=\"352x288\" subSize=\"176x144\">
    <User name=\"admin\" password=\"demo1234\"/>${2:+
    $2}
  </Device>"
  data="$dist/Organization"
  e2e_set_config Storage HandleRecordPath "$records"
  e2e_set_config Storage BackupRecordPath "${backup_records:-$records}"
  e2e_set_config Storage HandlePackInterval 1
  e2e_set_config Storage TimePackInterval 1
  e2e_set_config Storage MiniLimitSpace 1
  export LUMORA_WIDGET_DUMP="$work/dumps"
  mkdir -p "$LUMORA_WIDGET_DUMP"
}
# Rows of the recording index whose file path is in the record folder (files there or not).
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
# rows_by_program [present]: rows entered by each program, "<live window's> <backup program's>"
# (manual records in the record folder, time records in the backup program's); with "present"
# only those whose file is in its folder now.
rows_by_program() {
  python3 - "$data/StoryageInfo.db" "$records" "${1:-}" "${backup_records:-$records}" <<'PY'
import os, sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True, timeout=5)
    counts = []
    for t, folder in (("ManualRecord", sys.argv[2]), ("TimeRecord", sys.argv[4])):
        paths = [p for (p,) in db.execute("SELECT filePath FROM %s WHERE filePath LIKE ?" % t,
                                          (folder + "/%",))]
        counts.append(sum(1 for p in paths if sys.argv[3] != "present" or os.path.isfile(p)))
    print(*counts)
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
# Nothing at all in the record folder (the empty mount point, or an empty disk): no file, no mark.
empty_here() { [ -z "$(ls -A "$records")" ]; }
says() { dump probe && grep -qF "$1" "$dump"; }
asks() { dump probe && [ "$(ui text "$dump" CInformation labtext)" = "$1" ]; }

# disk_record_both <device id>: logs in, records the channel from the live window and plans it all
# week for the backup program, runs that; waits for an indexed file of each. Sets live_file,
# client_rows and backup_rows.
disk_record_both() {
  local xy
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
  wait_for 30 "the live recording on the record disk" live_recording
  live_file="$(live_recording | head -n 1)"

  step "plan the channel for the backup program all week and run it"
  e2e_new_tab RecordPlan
  wait_window FatherTabWidget
  wait_for 60 "the record plan page" at FatherTabWidget btnRun
  click_entry "Device Group"
  xdotool key Right
  wait_for 90 "the camera in the device tree" entry_shown "$1"
  click_entry "$1"
  xdotool key Right
  wait_for 30 "channel 1 in the tree" entry_shown "$1 CH1"
  xy="$(ui item "$dump" "$1 CH1")"
  xdotool mousemove ${xy% *} ${xy#* } click --repeat 2 --delay 80 1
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
  wait_for 30 "the backup program" one_kelvo
  wait_for 30 "the backup program's recording on the record disk" backup_file

  step "wait for finished files of both programs in the index"
  wait_for 150 "rows of the live recording and of the backup program" both_programs_indexed
  read -r client_rows backup_rows <<<"$(rows_by_program)"
  step "indexed: $client_rows of the live recording, $backup_rows of the backup program"
}
live_recording() { find "$records" -maxdepth 1 -type f -newer "$work/record.mark" ! -name .lumora-folder -print | grep .; }
backup_file() { find "${backup_records:-$records}" -maxdepth 1 -type f -newer "$live_file" ! -name .lumora-folder -print | grep .; }
tile_shown() { dump probe && ui find "$dump" FatherTabWidget btnDelete >/dev/null; }
one_kelvo() { [ "$(kelvo_pids | wc -l)" -eq 1 ]; }

# disk_open_local_search <device id>: a playback tab's local panel with the channel chosen; sets
# the record types' names and what the search says of a record disk not there.
disk_open_local_search() {
  e2e_local_channel "Device Group" "$1"
  manual="$(tr_key "PlayBack.Manual Record")"
  timed="$(tr_key "PlayBack.Time Records")"
  search_away="$(tr_key "PlayBack.The disk of %1 is not there now (not mounted, or another disk in its place): its recordings are not listed, and stay in the index until it is back.")"
  search_away="${search_away//%1/$records}"
}
# search_lists <type> <rows>: the search opens its results, at least that many rows, no message.
search_lists() {
  e2e_local_search "$1" "$2"
  step "$1: $(listed_rows) rows listed, $2 in the index"
  click_widget CSeachResultsDialog close
  wait_gone CSeachResultsDialog
}

# ---------------------------------------------------------------- a folder that stops answering
# Walks with a share whose server stops answering: tools/holdfs mirrors a backing folder at a mount
# point and holds every call from SIGUSR1 to SIGUSR2 (HOLDFS names the program).

# held_need_fuse: such a walk is skipped with words (exit 77) without root, /dev/fuse or holdfs.
held_need_fuse() {
  if [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ] || [ ! -x "${HOLDFS:-}" ]; then
    echo "skipped: the held folder needs root, /dev/fuse and holdfs (HOLDFS=${HOLDFS:-unset}; scripts/install-deps.sh installs fuse3)"
    exit 77
  fi
}
held_pid=""
# held_mount <backing folder> <mount point> <limit s>: the mirror, its log in $work/holdfs.log; a
# hold lets go by itself after the limit.
held_mount() {
  mkdir -p "$1" "$2"
  HOLDFS_LIMIT="$3" "$HOLDFS" "$1" "$2" -f 2>>"$work/holdfs.log" &
  held_pid=$!
  wait_for 20 "the held folder mounted" mountpoint -q "$2"
}
held_holds() { grep -c "holding every call" "$work/holdfs.log" 2>/dev/null || true; }
# held_hold: every call into the folder waits from now on.
held_hold() {
  local before
  before="$(held_holds)"
  kill -USR1 "$held_pid"
  holding_more() { [ "$(held_holds)" -gt "$before" ]; }
  wait_for 10 "the folder to hold" holding_more
}
held_release() { [ -z "$held_pid" ] || kill -USR2 "$held_pid" 2>/dev/null || true; }
# held_limit_passed: a hold ended by its limit, not by a release.
held_limit_passed() { grep -q "ended by its limit" "$work/holdfs.log" 2>/dev/null; }
# held_unmount <mount point>: let go, unmounted, the mirror ended (an exit handler's step).
held_unmount() {
  held_release
  fusermount3 -u "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || true
  if [ -n "$held_pid" ]; then
    kill "$held_pid" 2>/dev/null || true
    wait "$held_pid" 2>/dev/null || true
    held_pid=""
  fi
}
# main_thread_ended <pid>: the process's main thread has ended (the process may still be there
# while another of its threads waits in a held call, as after any exit with a write on a share
# that does not answer).
main_thread_ended() {
  local state
  state="$(awk '{ sub(/^.*\) /, ""); print $1 }' "/proc/$1/task/$1/stat" 2>/dev/null)" || return 0
  [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

# ---------------------------------------------------------------- the window thread's stalls
# With LUMORA_STALL_LOG=<ms> the program logs each event-loop gap of its window thread over that
# bound ("stall: N ms, ended at hh:mm:ss.zzz; longest: ..."). A wall-clock gap on a loaded machine
# is mostly waiting for a processor; what the thread did itself is read from the kernel:
# /proc/<pid>/task/<pid>/schedstat gives the window (main) thread's time on a processor and its
# time waiting for one (ns). stall_watch_start <pid> <file> samples both every 10 ms into the file
# ("epoch on-cpu run-wait"); stall_watch_stop ends it.
stall_watch_pid=""
stall_watch_start() {
  python3 -u - "$1" "$2" <<'PY' &
import sys, time
path = "/proc/%s/task/%s/schedstat" % (sys.argv[1], sys.argv[1])
with open(sys.argv[2], "a") as out:
    while True:
        try:
            with open(path) as f:
                cpu, wait = f.read().split()[:2]
        except (OSError, ValueError):
            break
        out.write("%.4f %s %s\n" % (time.time(), cpu, wait))
        out.flush()
        time.sleep(0.01)
PY
  stall_watch_pid=$!
}
stall_watch_stop() {
  [ -n "$stall_watch_pid" ] || return 0
  kill "$stall_watch_pid" 2>/dev/null || true
  wait "$stall_watch_pid" 2>/dev/null || true
  stall_watch_pid=""
}
# stall_report <program log> <samples> <from epoch> <to epoch> <own ms> <blocked ms>: each stall
# that began in [from, to): its length, the thread's own work, its wait for a processor and the
# rest (blocked: waiting for a file, a lock, a reply), with the stall line's longest delivery.
# Status 1 when a stall's own work is over <own ms> or its blocked time over <blocked ms>, except
# where the longest delivery is the walk's own widget dump (named, not counted).
stall_report() {
  python3 - "$@" <<'PY'
import bisect, datetime, re, sys
log, samples, lo, hi, own_bound, blocked_bound = sys.argv[1:7]
lo, hi, own_bound, blocked_bound = float(lo), float(hi), float(own_bound), float(blocked_bound)
ts, cpu, wait = [], [], []
for line in open(samples):
    p = line.split()
    if len(p) == 3:
        ts.append(float(p[0])); cpu.append(int(p[1])); wait.append(int(p[2]))
def at(series, t):
    # Linear between the samples around t; None outside them.
    i = bisect.bisect_left(ts, t)
    if i == 0 or i >= len(ts):
        return None
    t0, t1 = ts[i - 1], ts[i]
    v0, v1 = series[i - 1], series[i]
    return v0 + (v1 - v0) * ((t - t0) / (t1 - t0) if t1 > t0 else 0)
today = datetime.date.today()
bad, shown, longest = [], 0, None
for line in open(log, errors="replace"):
    m = re.search(r"stall: (\d+) ms, ended at (\d\d):(\d\d):(\d\d)\.(\d\d\d)(.*)", line)
    if not m:
        continue
    ms = int(m.group(1))
    end = datetime.datetime.combine(today, datetime.time(*map(int, m.group(2, 3, 4)), int(m.group(5)) * 1000))
    if end.timestamp() > hi + 3600:  # logged before midnight
        end -= datetime.timedelta(days=1)
    end = end.timestamp()
    start = end - ms / 1000.0
    if not lo <= start < hi:
        continue
    c0, c1, w0, w1 = at(cpu, start), at(cpu, end), at(wait, start), at(wait, end)
    what = m.group(6).lstrip("; ").strip()
    if c0 is None or c1 is None:
        own = runq = blocked = None
        text = "stall %d ms at %s (no samples of the thread around it); %s" % (
            ms, datetime.datetime.fromtimestamp(start).strftime("%H:%M:%S.%f")[:-3], what)
    else:
        own, runq = (c1 - c0) / 1e6, (w1 - w0) / 1e6
        blocked = max(0.0, ms - own - runq)
        text = "stall %d ms at %s: own work %.0f ms, waiting for a processor %.0f ms, blocked %.0f ms; %s" % (
            ms, datetime.datetime.fromtimestamp(start).strftime("%H:%M:%S.%f")[:-3], own, runq, blocked, what)
    print("  " + text)
    shown += 1
    if longest is None or ms > longest[0]:
        longest = (ms, own)
    probe = "(in CWidgetDump)" in what
    if own is not None and not probe and (own > own_bound or blocked > blocked_bound):
        bad.append(text)
if longest:
    print("  %d stalls; the longest %d ms, own work in it %s" % (
        shown, longest[0], "unknown" if longest[1] is None else "%.0f ms" % longest[1]))
else:
    print("  no stall over the bound")
for b in bad:
    print("  OVER: " + b)
sys.exit(1 if bad else 0)
PY
}
