#!/usr/bin/env bash
# Saved views and tours end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events sent from outside (xdotool). Opens two
# channels, makes a view group in the live page's "Views" section and saves the two windows as a
# view, closes all windows, opens the view from the panel and sees both pictures move again. Then
# builds a tour plan of two tasks (5 seconds each, one channel each, dragged from the
# editor's device tree; the second task shows one channel in two of four windows) on the
# "Tour & Task" page, chooses it in the live page's plan list, starts it with one click on
# the tour button and watches the first window switch between the two channels, both moving, and
# stops it: the view's two windows that the tour took come back.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Tour\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0B\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# title <cell>: the title shown over a cell of the first live page, from a fresh dump.
title() {
  dump probe >/dev/null
  python3 - "$dump" "quadrixCell$1" <<'PY'
import json, sys
dump, cell = json.load(open(sys.argv[1])), sys.argv[2]
for window in dump["windows"]:
    widgets = {w["id"]: w for w in window["widgets"]}
    for w in window["widgets"]:
        if w["name"] != "quadrixTitle":
            continue
        p = widgets.get(w["parent"])
        while p is not None and p["name"] != cell:
            p = widgets.get(p["parent"]) if p["parent"] != p["id"] else None
        if p is not None:
            print(w.get("text", ""))
            sys.exit(0)
sys.exit(1)
PY
}
title_ends() { local t; t="$(title "$1")" && [[ "$t" == *"$2" ]]; }
cell_empty() { ! cell_colourful "$1"; }
# drag_to <x1> <y1> <x2> <y2>: a left-button drag in small steps, as a hand would.
drag_to() {
  local i
  xdotool mousemove "$1" "$2" mousedown 1
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
}
double_click_entry() {
  local xy
  wait_for 30 "the row $1" entry_shown "$1"
  xy="$(ui item "$dump" "$1")"
  xdotool mousemove ${xy% *} ${xy#* } click --repeat 2 --delay 80 1
}
right_click_at() { xdotool mousemove "$1" "$2" click 3; }
# click_tab <title>: the main window's tab of that title, from a fresh dump.
click_tab() {
  local xy
  dump probe
  xy="$(python3 - "$dump" "$1" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        for tab in w.get("tabs", []):
            if tab["text"] == sys.argv[2]:
                r = tab["rect"]
                print(r["x"] + r["w"] // 2, r["y"] + r["h"] // 2)
                sys.exit(0)
sys.exit(1)
PY
)" || fail "no tab $1"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}

# ---------------------------------------------------------------- two channels playing
e2e_start_sim
step "start the client and log in"
e2e_start_client
e2e_login
e2e_open_live_page
e2e_expand_device
for n in 0 1; do
  double_click $tree_x $((tree_first_channel_y + n * tree_row))
  wait_for 90 "a moving picture in cell $n" cell_moving "$n"
done

# ---------------------------------------------------------------- a view group and a view
step "make a view group in the Views section"
click_widget FatherTabWidget btnView
wait_for 30 "the view panel" at FatherTabWidget treeWidget CDeviceTreeWidget
read -r vx vy < <(ui find "$dump" FatherTabWidget treeWidget CDeviceTreeWidget)
right_click_at "$vx" "$vy"
wait_window QMenu
click_entry "$(tr_key "LiveView.New Group")"
wait_window CVideoGroupAddDialog
type_into CVideoGroupAddDialog lineGroudName "Doors"
click_widget CVideoGroupAddDialog btnOk
wait_gone CVideoGroupAddDialog
wait_for 30 "the group in the panel" entry_shown "Doors"

step "save the two windows as a view"
click_widget FatherTabWidget quadrixButton_saveview
wait_window CSaveViewDialog
type_into CSaveViewDialog lineName "Both doors"
click_widget CSaveViewDialog btnOk
wait_gone CSaveViewDialog
wait_for 30 "the view in the panel" entry_shown "Both doors"
grep -q 'Name="Both doors"' "$dist/Organization/viewinfo.xml" || fail "viewinfo.xml does not hold the view"

step "close all windows"
find_window 1000 1599 700 999
right_click_at $((WX + $(cell_x 0) + 150)) $((WY + $(cell_y 0) + 150))
wait_window QMenu
click_entry "$(tr_key "LiveView.Close All Video")"
find_window 1000 1599 700 999
wait_for 30 "cell 0 to go dark" cell_empty 0
wait_for 30 "cell 1 to go dark" cell_empty 1

step "open the view from the panel"
double_click_entry "Both doors"
find_window 1000 1599 700 999
for n in 0 1; do
  wait_for 90 "cell $n moving again" cell_moving "$n"
done
[ -n "$(title 0)" ] && [ -n "$(title 1)" ] || fail "the view's windows have no titles"
view_titles=("$(title 0)" "$(title 1)")

# ---------------------------------------------------------------- a tour plan of two tasks
step "open the Tour & Task page in a new tab"
read -r tx ty < <(ui find "$dump" FatherTabWidget titleAddTab painted)
xdotool mousemove "$tx" "$ty" click 1
click_widget FatherTabWidget TourTask
wait_for 60 "the tour page" at FatherTabWidget Tourlist
click_widget FatherTabWidget btnAdd
wait_for 30 "the new plan" entry_shown "$(tr_key "TourTask.New TourPlan")"

# task <name> <channel row> [split] [cells]: the channel for 5 seconds in each of the cells
# (default: one window, cell 0), the task 5 seconds long.
task() {
  local split="${3:-1}" cells="${4:-0}" cell
  click_widget FatherTabWidget btnAddTask
  wait_window CTaskEditDialog
  type_into CTaskEditDialog lineTaskName "$1"
  type_into CTaskEditDialog lineTaskTime 5
  type_into CTaskEditDialog lineStayTime 5
  click_widget CTaskEditDialog "quadrixButton_split$split"
  wait_for 30 "the editor's device tree" entry_shown "Device Group"
  if ! entry_shown "IPC-Tour"; then
    click_entry "Device Group"
    xdotool key Right
    wait_for 30 "the device in the editor's tree" entry_shown "IPC-Tour"
  fi
  if ! entry_shown "IPC-Tour CH$2"; then
    click_entry "IPC-Tour"
    xdotool key Right
    wait_for 30 "the editor's channel rows" entry_shown "IPC-Tour CH$2"
  fi
  local from to
  for cell in $cells; do
    dump probe
    from="$(ui item "$dump" "IPC-Tour CH$2")"
    to="$(ui find "$dump" CTaskEditDialog "quadrixCell$cell")"
    drag_to ${from% *} ${from#* } ${to% *} ${to#* }
    wait_for 30 "the channel in the table" at CTaskEditDialog btnMoveup
  done
  click_widget CTaskEditDialog btnOk
  wait_gone CTaskEditDialog
}
step "first task: channel 3"
task "Left" 3
step "second task: four windows, channel 2 in the first two"
task "Right" 2 4 "0 1"
grep -q 'name="Right"' "$dist/Organization/MonitorScheme.xml" || fail "MonitorScheme.xml does not hold the tasks"
python3 - "$dist/Organization/MonitorScheme.xml" <<'PY' || fail "the second task does not show channel 2 in its first two windows"
import sys, xml.etree.ElementTree as ET
task = next(t for t in ET.parse(sys.argv[1]).getroot().iter("Task") if t.get("name") == "Right")
shown = sorted((w.get("wndNO"), [c.get("no") for c in w.iter("Channel")]) for w in task.iter("Window"))
assert [s for s in shown if s[1]] == [("1", ["1"]), ("2", ["1"])], shown  # windows count from 1 in the file
PY

# ---------------------------------------------------------------- the tour plays
step "choose the plan in the tool bar's list and start it with one click"
click_tab "Live View 1"
wait_for 30 "the live page again" at FatherTabWidget btnTourPlan
find_window 1000 1599 700 999
click_widget FatherTabWidget cmbTourPlan
click_entry "$(tr_key "TourTask.New TourPlan")"
wait_gone QComboBoxPrivateContainer
click_widget FatherTabWidget btnTourPlan
tour_running() { dump probe && [ "$(widget tip QPushButton btnTourPlan)" = "$(tr_key "LiveView.stop tour")" ]; }
wait_for 30 "the tour running after one click" tour_running
find_window 1000 1599 700 999
wait_for 60 "the first task's channel" title_ends 0 CH3
wait_for 60 "cell 0 moving in the first task" cell_moving 0
# The second task's channel plays in its first window when the second one opens it: the second
# window shares that stream instead of staying blank.
second_task_moving() { title_ends 1 CH2 && cell_moving 1 && title_ends 1 CH2; }
wait_for 90 "cell 1 moving with channel 2 in the second task" second_task_moving
wait_for 30 "the first task again" title_ends 0 CH3
wait_for 30 "the second task again" title_ends 0 CH2
step "stop the tour: the view's windows it took come back"
click_widget FatherTabWidget btnTourPlan
find_window 1000 1599 700 999
for n in 0 1; do
  wait_for 60 "the view's channel back in cell $n" title_ends "$n" "${view_titles[n]}"
  wait_for 90 "cell $n moving again" cell_moving "$n"
done
step "passed"
