#!/usr/bin/env bash
# Every built screen in both skins, end to end: the real program in a virtual X display against
# the device simulator, driven only by mouse and keyboard (xdotool). For the first-run wizard, the
# login dialog, its message and the password reset behind it, the home page, the live page at 1,
# 4, 25, 36 and 64 windows with a playing channel, its image adjustment and the PTZ panel, the
# organisation tree's menus and group dialogs, the Devices page with its device dialogs, the
# Users page with its views, the playback search with its results, a file of them put into the
# download list and the notices of that and of the finished download, and the title row's menus and
# dialogs; then the time clip dialog of a channel played by time, the tours page and its task
# editor, and the event configuration (source, linkage, arming days); then the log page (operation
# and alarm log), the event list with an alarm, the remote configuration screens, the LAN search
# with its network dialog, both cloud panels with the registration and recovery dialogs and an
# account's table with its modify dialog, the e-map page, its picture dialog and the e-map window,
# the record plan page with its week and day dialog, and the settings dialog. For each it asks the program for
# its visible widgets (LUMORA_WIDGET_DUMP) and checks that no two controls overlap, that no text is
# cut by its widget, that every button shows text or a picture, that no text or tool tip is a raw
# translation key, that no disabled field looks editable, no placeholder is cut or covered, every
# radio button and check box stands out ticked and unticked as does every check box of a table's
# or tree's rows (the event list's handle box as large as its rows' boxes and standing out as
# they do), no heading or cell is cut (or cut short without its whole text in a tool tip),
# no window lies over another dialog's controls unless it is answered first, no corner notice lies
# over a control, no tool tip over a menu or dialog it does not belong to, and that no
# dialog reaches beyond the main window (tests/e2e/uicheck.py); the search results, the event
# configuration's policy table, the task editor, the event list, the log, the LAN search and the
# cloud account's table show no horizontal bar, and the results' headings stand as their values. The wizard's messages keep the fields below in place and go once the
# field is edited; the device configuration says what to do before a device is chosen, names the
# device as the simulator reports it and offers no server upgrade the server does not have.
# Beyond those: the PTZ panel's presets carry their names, a fifth live view says four are the
# most, the menu rights name pages as the home tiles do, every day of the arming week has its bar
# beside its name, the event list and the alarm log name an alarm input as one, and the badge's
# number stays clear of its bell. The title row's buttons are looked at after their tool tip's
# second has passed, so a tip that would come over the menu or dialog they open is seen; the
# login dialog, the wizard, the password reset and the login's message stand in the middle of the
# screen.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_ARTEFACTS=<folder> keeps the screenshots and dumps there (default: the work folder);
# E2E_SKINS="1 2" the skins to walk; E2E_ONLY="live pages ..." only those groups of screens
# (wizard, live, tree, pages, title, clip, config, logs, devcfg, cloud, maps, plans, dialogs); the
# test runs as three parts that way. The dialogs group: the device list's export dialog with its
# refusal and its success message, the settings dialog's navigation after "Backup and Restore" and
# the restore's confirmation with its folder list, and the log export's suggested file name with
# its success question. Every message box's icon must be that of its kind of message. E2E_SCREEN
# (tests/e2e/e2e_lib.sh) sets the screen's size: the parts run at 1280x800 and 1920x1080.
# A busy machine must not change the screens looked at: the data folder's settings keep the
# processor meter from opening itself (the operator's "No longer remind" choice).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
only() { [ -z "${E2E_ONLY:-}" ] || [[ " $E2E_ONLY " == *" $1 "* ]]; }
# For the e-map page: a channel name longer than its device tree is wide.
long_channel="NVR-Main CH3 car park level two, north-east ramp beside the lifts"
long_channel_xml=""
only maps && long_channel_xml="<Channel index=\"2\" name=\"$long_channel\"/>"
e2e_make_tree "  <Device id=\"NVR-Main\" type=\"4\" sdk=\"2\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-03\"
          channels=\"16\" alarmIn=\"2\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"600\" gap=\"60\" days=\"2\"/>
    <Preset channel=\"0\" number=\"1\" name=\"Door\" speed=\"5\" dwell=\"5\"/>
    $long_channel_xml
  </Device>"
english="$dist/Language/English.ini"
artefacts="${E2E_ARTEFACTS:-$work/screens}"
rm -rf "$artefacts"
mkdir -p "$artefacts"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
# The recorder's record id in data.xml.
nvr_id="$(python3 - "$dist/Organization/data.xml" "$addr" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for m in re.finditer(r"<Device\b[^>]*>", text):
    if 'Adress="%s"' % sys.argv[2] in m.group(0):
        print(re.search(r'\bID="(\d+)"', m.group(0)).group(1))
PY
)"
[ -n "$nvr_id" ] || fail "the recorder is not in data.xml"
# A camera not registered yet, for the LAN search, and a cloud account sharing one device; both
# cloud services' panels on the Devices page.
cloud_account="screens$RANDOM@example.com"
cloud_password="Cloud-$RANDOM-pass"
if only cloud; then
  lan_addr="$(random_loopback)"
  python3 - "$dist/demo/roster.xml" <<XML
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
more = """  <Device id="IPC-Lan" type="1" sdk="0" address="$lan_addr" port="$(free_port "$lan_addr")" mac="00-1A-2B-00-00-3C" channels="2">
    <User name="admin" password="demo1234"/>
  </Device>
  <Cloud>
    <Account platform="nuvola" name="$cloud_account" password="$cloud_password"/>
    <Device platform="nuvola" account="$cloud_account" id="$(random_loopback)" name="Shared cam" type="1" online="false"/>
  </Cloud>
"""
open(path, "w", encoding="utf-8").write(text.replace("</Roster>", more + "</Roster>"))
XML
  e2e_set_config P2P p2p 48
fi
# The recorder's first alarm input armed all week, so that its alarm reaches the event list and
# the alarm log; the floating badge counts it.
if only logs; then
  e2e_set_config Alarm EventDialog true
  python3 - "$dist/Organization" "$nvr_id" <<'PY'
import sys
folder, dev = sys.argv[1:]
times = "".join('<Time Week="%d" BeginHour="0" BeginMin="0" BeginSec="0" EndHour="24" EndMin="0" EndSec="0"/>' % d
                for d in range(7))
open(folder + "/alarmlink.xml", "w", encoding="utf-8").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n<AlarmLink>\n<AlarmDevice DevID="%s" Channel="0" ChannelType="1">\n'
    '<AlarmSensor AlarmRecord="0" TimeBefore="0" TimeAfter="0" Emap="0" Capture="0" Sound="0" WndCount="0" Open="1">'
    '%s</AlarmSensor>\n</AlarmDevice>\n</AlarmLink>\n' % (dev, times))
PY
fi
# One map with the recorder's first channel and first alarm input on it.
map_name="Ground floor"
if only maps; then
  mkdir -p "$dist/Organization/maps"
  convert -size 800x600 xc:'#2f5f8f' -fill '#d0d8e0' -draw 'rectangle 100,100 700,500' "png:$dist/Organization/maps/floor.png"
  python3 - "$dist/Organization" "$nvr_id" "$map_name" <<'PY'
import sys
from xml.sax.saxutils import quoteattr
folder, dev, name = sys.argv[1:]
open(folder + "/maps/map.info", "w", encoding="utf-8").write(
    '<EMAPDATA>\n<GlobalID id="10001"/>\n'
    '<IMGINFO><IMG id="10001" name=%s image="floor.png" desc="" parentid="0"/></IMGINFO>\n'
    '<MAPINFO><SCENE id="10001"><IDEV id="%s" channel="0" channelType="1" posx="300" posy="250"/>'
    '<IDEV id="%s" channel="0" channelType="0" posx="300" posy="400"/></SCENE></MAPINFO>\n'
    '</EMAPDATA>\n' % (quoteattr(name), dev, dev))
PY
fi
# Folders for the settings backup and restore, with names long enough to need their room.
if only dialogs; then
  for f in "Front entrance pictures" "Manual recordings" "Recordings downloaded from devices" "Scheduled recordings"; do
    mkdir -p "$work/store/$f"
  done
  e2e_set_config Storage PicturePath "$work/store/Front entrance pictures"
  e2e_set_config Storage HandleRecordPath "$work/store/Manual recordings"
  e2e_set_config Storage RemoteRecordPath "$work/store/Recordings downloaded from devices"
  e2e_set_config Storage BackupRecordPath "$work/store/Scheduled recordings"
fi
cp -a "$dist/Organization" "$work/organization"
faults=0

# ---------------------------------------------------------------- helpers
cells_shown() { dump probe && [ "$(ui count "$dump" CQuadrixCell)" = "$1" ]; }
right_click_entry() {
  local xy
  wait_for 30 "the row $1" entry_shown "$1"
  xy="$(ui item "$dump" "$1")"
  xdotool mousemove ${xy% *} ${xy#* } click 3
}
# click_at <x> <y> [button]
click_at() { xdotool mousemove "$1" "$2" click "${3:-1}"; }
# rect_of <window class> <object name> [class]: sets RX RY RW RH from a fresh dump.
rect_of() {
  wait_for 30 "the widget $2 in $1" at "$@"
  read -r RX RY RW RH < <(ui rect "$dump" "$@")
}
has_text() { dump probe && [ -n "$(ui text "$dump" "$@")" ]; }
# new_tab <tile>: a new home tab from the title row's "+", then that tile.
new_tab() {
  local xy
  wait_for 30 "the title row" at FatherTabWidget titleAddTab painted
  xy="$(ui find "$dump" FatherTabWidget titleAddTab painted)"
  xdotool mousemove ${xy% *} ${xy#* } click 1
  click_widget FatherTabWidget "$1"
}
still() { # still <x> <y> <w> <h>: the screen region is the same twice half a second apart
  import -window root -depth 8 -crop "$3x$4+$1+$2" +repage "ppm:$work/still1.ppm" 2>/dev/null
  sleep 0.5
  import -window root -depth 8 -crop "$3x$4+$1+$2" +repage "ppm:$work/still2.ppm" 2>/dev/null
  cmp -s "$work/still1.ppm" "$work/still2.ppm" && return 0
  # A text cursor blinks every half second, so two looks that far apart often catch it in either
  # state: a difference no larger than one cursor line is rest.
  local changed
  changed="$(compare -metric AE "$work/still1.ppm" "$work/still2.ppm" null: 2>&1)" || true
  [[ "$changed" =~ ^[0-9]+$ ]] && [ "$changed" -le "$cursor_pixels" ]
}
cursor_pixels=40
# look <name> <window class...>: once the first window is still, keeps a screenshot and the dump
# and checks the named windows. With a playing channel, settle="x y w h" names the part that must
# come to rest instead.
settle=""
look() {
  local name="$skin-$1" result; shift
  read -r WX WY WW WH < <(ui geometry "$dump" "$1")
  # The title row holds the clock, and on a busy machine the processor meter opens under it
  # and keeps counting: the rest of the window must come to rest.
  local top=80
  [ "$1" != FatherTabWidget ] || top=120
  if [ -n "$settle" ]; then
    wait_for 30 "$name to settle" still $settle
  else
    # A small window is looked at whole (its region must not reach below it, onto moving video).
    if [ "$WH" -gt 200 ]; then
      wait_for 30 "$name to settle" still "$WX" $((WY + top)) "$WW" $((WH - top))
    else
      wait_for 30 "$name to settle" still "$WX" "$WY" "$WW" "$WH"
    fi
  fi
  dump "$name"
  cp "$dump" "$artefacts/$name.json"
  import -window root "$artefacts/$name.png"
  if result="$(ui check "$dump" "$english" "$@")"; then
    step "looked at $name: fine"
  else
    echo "$result" | sed "s/^/FAULT $name: /" >&2
    faults=$((faults + 1))
  fi
}
# fits <window class> <view name> [aligned]: the last dump's table shows no horizontal bar (and,
# with "aligned", each heading stands as its values do).
fits() {
  local result
  if ! result="$(ui table "$dump" "$@")"; then
    echo "$result" | sed "s/^/FAULT $skin-table: /" >&2
    faults=$((faults + 1))
  fi
}
# The boxes a table's rows show in their cells: as large as the rows' check boxes, 3:1 or more.
boxes_fit() {
  local result
  if ! result="$(ui boxes "$dump" "$@")"; then
    echo "$result" | sed "s/^/FAULT $skin-boxes: /" >&2
    faults=$((faults + 1))
  fi
}
stop_client() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
fresh_data() { # fresh_data <skin>: the data folder as set up, in that skin
  rm -rf "$dist/Organization"
  cp -a "$work/organization" "$dist/Organization"
  sed -i "s/^style=.*/style=$1/" "$dist/Organization/Config.ini"
}

first_password="$password"
# log_type_chosen <key> <wheel button>: the log page's type list reads the key's text, else one
# wheel step over the list (4 up, 5 down) without opening it.
log_type_chosen() {
  local xy
  dump probe || return 1
  [ "$(ui text "$dump" FatherTabWidget cmbLogType)" = "$(tr_key "$1")" ] && return 0
  xy="$(ui find "$dump" FatherTabWidget cmbLogType)" || return 1
  xdotool mousemove ${xy% *} ${xy#* } click "$2"
  return 1
}
rows_shown() { rows_over 0 "$@"; }
rows_over() { local n=$1; shift; dump probe && [ "$(ui rows "$dump" "$@")" -gt "$n" ] 2>/dev/null; }
# The first window of the grid shows a picture.
cell_plays() {
  dump probe && ui rect "$dump" FatherTabWidget quadrixVideoArea >/dev/null || return 1
  read -r RX RY RW RH < <(ui rect "$dump" FatherTabWidget quadrixVideoArea)
  import -window root -depth 8 -crop "$((RW - 40))x$((RH - 40))+$((RX + 20))+$((RY + 20))" +repage "ppm:$work/cell.ppm" 2>/dev/null
  python3 "$here/ppmcheck.py" colourful "$work/cell.ppm" >/dev/null
}
form_left() { dump probe && ! ui find "$dump" FatherTabWidget btnSave >/dev/null; }
question_or_left() { form_left || ui geometry "$dump" CInformation >/dev/null; }
# leave_form: Cancel on the Users page's form, confirming the question when it comes.
leave_form() {
  click_widget FatherTabWidget btnCancel
  wait_for 30 "the form to close or ask" question_or_left
  if ! form_left; then
    look users-leave CInformation
    message_kind question
    xdotool key Return
    wait_for 30 "the form to close" form_left
  fi
}
# close_tab: closes the main window's last shown tab (the one opened last: a new tab opens at the
# right end of the row) by its close button.
tab_count() { dump probe && python3 -c 'import json,sys; print(sum(len(w.get("tabs",[])) for win in json.load(open(sys.argv[1]))["windows"] if win["class"]=="FatherTabWidget" for w in win["widgets"] if w["kind"]=="tabbar"))' "$dump"; }
tabs_below() { [ "$(tab_count)" -lt "$1" ]; }
close_tab() {
  local n xy
  n="$(tab_count)"
  xy="$(ui tabclose "$dump" -1)" || fail "no close button on the last tab"
  xdotool mousemove ${xy% *} ${xy#* } click 1
  wait_for 30 "the tab to close" tabs_below "$n"
}
# playback_search: on the playback page, ticks the recorder's first channel with the space bar and
# searches today.
playback_search() {
  click_entry "Device Group"
  xdotool key Right
  click_entry NVR-Main
  xdotool key Right
  wait_for 30 "the recorder's channels" rows_over 2 FatherTabWidget Backtree
  xdotool key Down space
  # The search box above the tree has a button of that name too: the one saying "Search".
  search_text="$(tr_key "PlayBack.Search")"
  button_shown() { dump probe && ui button "$dump" FatherTabWidget "$search_text" >/dev/null; }
  wait_for 30 "the search button" button_shown
  read -r sx sy < <(ui button "$dump" FatherTabWidget "$search_text")
  click_at "$sx" "$sy"
}
# tool <tool tip>: clicks the grid's tool button with that tool tip.
tool_shown() { dump probe && python3 - "$dump" "$1" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w["class"] == "CQuadrixButton" and w.get("tooltip") == sys.argv[2] and w["visible"]["w"] > 0:
            r = w["visible"]
            print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
            sys.exit(0)
sys.exit(1)
PY
}
tool_at() { tool_shown "$1" >/dev/null; }
tool() {
  local xy
  wait_for 30 "the tool button $1" tool_at "$1"
  xy="$(tool_shown "$1")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
playing_back() { sim_command streams NVR-Main | tr ';' '\n' | grep -q ',playback,'; }
# picture_centred: the first video window of the page shows its picture at its own aspect, in the
# middle, with black margins (RX RY RW RH: the window's area).
picture_centred() {
  dump probe && read -r RX RY RW RH < <(ui rect "$dump" FatherTabWidget quadrixVideoArea) &&
    import -window root -depth 8 -crop "${RW}x${RH}+${RX}+${RY}" +repage "ppm:$work/centred.ppm" 2>/dev/null &&
    python3 "$here/ppmcheck.py" centred "$work/centred.ppm" >"$work/centred.txt"
}
# open_rows <row...>: selects each tree row in turn and opens it with the arrow key.
open_rows() {
  local row
  for row in "$@"; do
    click_entry "$row"
    xdotool key Right
  done
}
# first_row <window class> <view>: the centre of the view's first shown row, from the last dump.
first_row() {
  python3 - "$dump" "$1" "$2" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != sys.argv[2]:
        continue
    for w in window["widgets"]:
        if w["name"] == sys.argv[3] and w.get("entries"):
            r = w["entries"][0]["rect"]
            print("%d %d" % (r["x"] + r["w"] // 2, r["y"] + r["h"] // 2))
            sys.exit(0)
sys.exit(1)
PY
}
# message_kind <expected kind>: the message box shown is of that kind and shows its icon (the
# checks of look say whether the icon fits the kind).
message_kind() {
  local got
  got="$(ui kind "$dump")" || got="none"
  if [ "${got% *}" != "$1" ]; then
    echo "FAULT $skin: a $1 message was expected, the box shown is: $got" >&2
    faults=$((faults + 1))
  fi
}
# marked_nav: the navigation buttons of the settings dialog that look marked, by their brightness
# on screen against the others'.
marked_nav() {
  local b
  dump probe
  for b in btnBasic btnAlarm btnDeviceManager btnSystemAndLanguage btnRecord btnLogs btnBuckOrRe; do
    read -r RX RY RW RH < <(ui rect "$dump" CSystemConfig "$b")
    import -window root -depth 8 -crop "$((RW - 8))x$((RH - 8))+$((RX + 4))+$((RY + 4))" +repage "ppm:$work/nav-$b.ppm" 2>/dev/null
  done
  python3 - "$here" "$work" <<'PY'
import statistics, sys
sys.path.insert(0, sys.argv[1])
from ppmcheck import read_ppm
names = ["btnBasic", "btnAlarm", "btnDeviceManager", "btnSystemAndLanguage", "btnRecord", "btnLogs", "btnBuckOrRe"]
means = {}
for n in names:
    w, h, px = read_ppm("%s/nav-%s.ppm" % (sys.argv[2], n))
    means[n] = sum(px) / len(px)
middle = statistics.median(means.values())
print(" ".join(n for n in names if abs(means[n] - middle) > 12))
PY
}
# tip_shown: a tool tip is on the screen (the last dump lists it).
tip_shown() {
  dump probe && python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1])).get("tooltips") else 1)' "$dump"
}
# tip_time: a title-row button shows its tool tip a second after the pointer came to rest on it;
# whatever it opened is looked at once the tip had time to come over it (if it does).
tip_time() { poll_for 3 tip_shown || true; }
# notice_shown [folder]: a corner notice is shown (with "folder": one with a folder button, the
# finished download's).
notice_shown() {
  dump probe && python3 - "$dump" "${1:-}" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] == "CHintDialog" and (not sys.argv[2] or any(
            w["name"] == "hintfolder" for w in window["widgets"])):
        sys.exit(0)
sys.exit(1)
PY
}
# hold_notice: the pointer on the newest corner notice, which keeps it until the pointer leaves.
hold_notice() {
  local nx ny nw nh
  read -r nx ny nw nh < <(ui geometry "$dump" CHintDialog)
  xdotool mousemove $((nx + nw / 2)) $((ny + 12))
}
# centred <window class>: the window stands in the middle of the screen.
centred() {
  local sw sh x y w h
  read -r sw sh < <(xdotool getdisplaygeometry)
  read -r x y w h < <(ui geometry "$dump" "$1")
  if [ $(((2 * x + w - sw) / 2)) -lt -1 ] || [ $(((2 * x + w - sw) / 2)) -gt 1 ] ||
    [ $(((2 * y + h - sh) / 2)) -lt -1 ] || [ $(((2 * y + h - sh) / 2)) -gt 1 ]; then
    echo "FAULT $skin: $1 at $x,$y ${w}x$h is not in the middle of the ${sw}x$sh screen" >&2
    faults=$((faults + 1))
  fi
}
user_menu() {
  read -r ux uy < <(ui find "$dump" FatherTabWidget titleUser painted)
  click_at "$ux" "$uy"
  wait_window QMenu
}

e2e_start_sim
for skin in ${E2E_SKINS:-1 2}; do
  step "---- skin $skin"
  # ------------------------------------------------------------ first-run wizard
  if only wizard; then
    fresh_data "$skin"
    rm -f "$dist/Organization/userinfo.xml"
    e2e_start_client
    wait_window CInitialization
    look wizard-password CInitialization
    centred CInitialization
    # The message under the password takes room kept for it: the box below stays where it was.
    rect_of CInitialization checkLogin
    box_at="$RX $RY"
    type_into CInitialization linePassword "abcdefgh"
    type_into CInitialization lineConfirm "abcdefgh"
    xdotool key Return
    wait_for 30 "the two-kinds message" at CInitialization labError1
    look wizard-refused CInitialization
    rect_of CInitialization checkLogin
    if [ "$RX $RY" != "$box_at" ]; then
      echo "FAULT $skin-wizard-refused: the message moved the check box from $box_at to $RX $RY" >&2
      faults=$((faults + 1))
    fi
    type_into CInitialization linePassword "Abcdef12"
    type_into CInitialization lineConfirm "Abcdef12"
    xdotool key Return
    wait_for 30 "the questions" at CInitialization lineAnswer1
    look wizard-questions CInitialization
    # Finish without answers: the first answer's message, gone as soon as the answer is typed.
    click_widget CInitialization btnOk
    wait_for 30 "the empty-answer message" at CInitialization labError3
    look wizard-answer-refused CInitialization
    type_into CInitialization lineAnswer1 "Rex"
    answer_message_gone() { dump probe && ! ui find "$dump" CInitialization labError3 >/dev/null; }
    wait_for 30 "the answer's message to go" answer_message_gone
    click_widget CInitialization btnBack
    wait_for 30 "the way back to the password" at CInitialization linePassword
    stop_client
  fi

  # ------------------------------------------------------------ login and password reset
  fresh_data "$skin"
  password="$first_password"
  e2e_start_client
  wait_window CLogin
  look login CLogin
  centred CLogin
  type_into CLogin lineUserName admin
  type_into CLogin linePassword "not-the-password"
  xdotool key Return
  wait_window CInformation
  look wrong-password CInformation
  centred CInformation
  message_kind warning
  xdotool key Return
  wait_gone CInformation
  if only wizard; then
    # A failed login of the administrator offers the reset by the security questions.
    wait_for 30 "the reset offer" at CLogin butForget
    look login-reset-offered CLogin
    click_widget CLogin butForget
    wait_window CForgotpwd
    look reset-questions CForgotpwd
    centred CForgotpwd
    type_into CForgotpwd lineAnswer1 Blue
    type_into CForgotpwd lineAnswer2 Oslo
    type_into CForgotpwd lineAnswer3 Wrong
    xdotool key Return
    wait_for 30 "the wrong-answers message" has_text CForgotpwd labError
    look reset-wrong-answer CForgotpwd
    type_into CForgotpwd lineAnswer3 Rex
    xdotool key Return
    wait_for 30 "the new password page" at CForgotpwd linePassword
    look reset-password CForgotpwd
    password="Reset-$RANDOM-$skin"
    type_into CForgotpwd linePassword "$password"
    type_into CForgotpwd lineConfirm "$password"
    xdotool key Return
    wait_gone CForgotpwd
  fi
  type_into CLogin linePassword "$password"
  # The password remembered, for the login dialog of the next start.
  only wizard && click_widget CLogin checkRemember
  xdotool key Return

  # ------------------------------------------------------------ home page
  wait_window FatherTabWidget
  look home FatherTabWidget

  # ------------------------------------------------------------ live page
  click_widget FatherTabWidget LiveView
  wait_for 60 "the live page" at FatherTabWidget CQuadrix
  if only live; then
    for split in 4 1 25 36 64; do
      click_widget FatherTabWidget "quadrixButton_split$split"
      wait_for 30 "$split windows" cells_shown "$split"
      look "live-$split" FatherTabWidget
    done
    click_widget FatherTabWidget quadrixButton_split4
    wait_for 30 "4 windows" cells_shown 4
  fi

  # The organisation tree with the recorder's channels, its menus and the group dialogs.
  click_entry NVR-Main
  xdotool key Right
  wait_for 30 "the recorder's channels" entry_shown "NVR-Main CH10"
  if only tree; then
    look tree FatherTabWidget
    right_click_entry "Device Group"
    wait_window QMenu
    look tree-menu QMenu
    click_entry "$(tr_key "LiveView.Edit Group")"
    wait_window CVideoGroupAddDialog
    look group-rename CVideoGroupAddDialog
    click_widget CVideoGroupAddDialog btnCancel
    wait_gone CVideoGroupAddDialog
    # A right click below the rows offers a new group.
    rect_of FatherTabWidget Devicetree
    click_at $((RX + RW / 2)) $((RY + RH - 12)) 3
    wait_window QMenu
    click_entry "$(tr_key "LiveView.Add Group")"
    wait_window CVideoGroupAddDialog
    look group-add CVideoGroupAddDialog
    click_widget CVideoGroupAddDialog btnSaveContinue
    wait_for 30 "the empty-name hint" has_text CVideoGroupAddDialog labHint
    look group-add-hint CVideoGroupAddDialog
    click_widget CVideoGroupAddDialog btnCancel
    wait_gone CVideoGroupAddDialog
  fi

  # A playing channel: the window's menu, the image adjustment and the PTZ panel.
  if only live; then
    read -r cx cy < <(ui item "$dump" "NVR-Main CH1")
    xdotool mousemove "$cx" "$cy" click --repeat 2 --delay 80 1
    wait_for 90 "a picture in the first window" cell_plays
    # At the "Original" scale (the default) the picture keeps its aspect in the middle of its window.
    [ "$(ui text "$dump" FatherTabWidget cmbScale)" = "$(tr_key "LiveView.Original")" ] ||
      fail "the scale reads $(ui text "$dump" FatherTabWidget cmbScale), not Original"
    poll_for 30 picture_centred ||
      fail "the picture is not in the middle of its window: $(cat "$work/centred.txt" 2>/dev/null)"
    click_at $((RX + RW / 2)) $((RY + RH / 2)) 3
    wait_window QMenu
    look window-menu QMenu
    click_entry "$(tr_key "LiveView.Imag Adjust")"
    wait_window CImageAdjustDialog
    look image-adjust CImageAdjustDialog
    click_widget CImageAdjustDialog btnQuit
    wait_gone CImageAdjustDialog
    click_widget FatherTabWidget btnPTZ
    wait_for 30 "the PTZ panel" at FatherTabWidget btnMoreFunctions
    # The picture moves: only the left column has to come to rest.
    read -r WX WY WW WH < <(ui geometry "$dump" FatherTabWidget)
    settle="$WX $((WY + 80)) 200 $((WH - 80))"
    look live-ptz FatherTabWidget
    click_widget FatherTabWidget btnMoreFunctions
    wait_for 30 "the PTZ functions" at FatherTabWidget comFunlist
    look live-ptz-functions FatherTabWidget
    # The preset list names the camera's presets (the recorder is of SDK number 2, whose presets
    # the panel fetches when a window becomes active).
    preset_named() { dump probe && [ "$(ui text "$dump" FatherTabWidget comPrewset)" = "1 Door" ]; }
    wait_for 30 "the first preset's name in the preset list" preset_named
    settle=""
    click_widget FatherTabWidget btnOrganizations

    # Live views 2 to 4 from home tiles; a fifth says that four are the most and shows live view 1.
    for screen in 2 3 4; do
      new_tab LiveView
      wait_for 60 "live view $screen" tab_shown "$(tr_key "Main.Live View") $screen"
    done
    new_tab LiveView
    wait_window CInformation
    look live-fifth CInformation
    [ "$(text_of CInformation labtext)" = "$(tr_key "Main.At most four live views can be open.")" ] ||
      fail "the fifth live view's notice reads: $(text_of CInformation labtext)"
    xdotool key Return
    wait_gone CInformation
    wait_for 30 "a live page in front" at FatherTabWidget CQuadrix
    # The home tab of the refused request and live views 4, 3 and 2 close from the right end.
    for _ in 1 2 3 4; do close_tab; done
  fi

  # ------------------------------------------------------------ title row: user menu, lock and about
  if only title; then
    user_menu
    tip_time
    look user-menu QMenu
    click_entry "$(tr_key "Main.About")"
    wait_window CAboutDialog
    look about CAboutDialog
    click_widget CAboutDialog close
    wait_gone CAboutDialog

    click_widget FatherTabWidget quadrixButton_saveview
    wait_window CSaveViewDialog
    look save-view CSaveViewDialog
    click_widget CSaveViewDialog btnCancel
    wait_gone CSaveViewDialog

    user_menu
    click_entry "$(tr_key "Main.Lock screen")"
    wait_window CLockDialog
    look lock CLockDialog
    type_into CLockDialog linePassword "$password"
    xdotool key Return
    wait_gone CLockDialog
  fi

  # ------------------------------------------------------------ pages in tabs of their own
  if only pages; then
    new_tab Device
    wait_for 60 "the recorder's row" at FatherTabWidget btnModify
    look devices FatherTabWidget
    click_widget FatherTabWidget btnAdd
    wait_window CDeviceAddDialog
    look device-add CDeviceAddDialog
    click_widget CDeviceAddDialog btnCancel
    wait_gone CDeviceAddDialog
    # The row's modify button opens the same dialog, filled with the recorder.
    click_widget FatherTabWidget btnModify
    wait_window CDeviceAddDialog
    look device-modify CDeviceAddDialog
    click_widget CDeviceAddDialog btnCancel
    wait_gone CDeviceAddDialog

    # The role "admin" holds the user "admin".
    new_tab User
    wait_for 30 "the Users page" at FatherTabWidget btnAddUser
    click_entry admin 2
    wait_for 30 "the user's facts" has_text FatherTabWidget linename_1
    look users FatherTabWidget
    click_widget FatherTabWidget btnAddUser
    wait_for 30 "the new user's form" at FatherTabWidget btnSave
    look users-add FatherTabWidget
    leave_form
    # The row's edit button sits at its right end.
    read -r ix iy iw ih < <(ui itemrect "$dump" admin 1)
    click_at $((ix + iw - 8)) $((iy + ih / 2))
    wait_for 30 "the role's form" at FatherTabWidget btnSave
    look users-role-edit FatherTabWidget
    # The menu rights name each page as its home tile does.
    for key in "NewTab.Live View" "NewTab.Event" "NewTab.Playback" "NewTab.E-Map" "NewTab.Log" "NewTab.Devide CFG" \
      "NewTab.User" "NewTab.Devices" "NewTab.Tour & Task" "NewTab.Event Congfig" "NewTab.Record Plan"; do
      ui button "$dump" FatherTabWidget "$(tr_key "$key")" >/dev/null || fail "no menu right named $(tr_key "$key")"
    done
    leave_form

    # Playback: tick the recorder's first channel with the space bar, search today, the results.
    new_tab Playback
    wait_for 30 "the playback page" at FatherTabWidget btnSearchResults
    playback_search
    look playback FatherTabWidget
    click_widget FatherTabWidget btnSearchResults
    wait_window CSeachResultsDialog
    wait_for 60 "the found records" rows_shown CSeachResultsDialog tableWidget
    look playback-results CSeachResultsDialog
    fits CSeachResultsDialog tableWidget aligned
    # A file into the download list: the list and the notice saying so leave the results' buttons
    # in reach; the finished download's notice leaves the page's time bar and tool bar in reach.
    at="$(first_download "$(tr_key PlayBack.Download)")" || fail "no download button in the results"
    read -r dx dy <<<"$at"
    click_at "$dx" "$dy"
    wait_window CDownloadDialog
    wait_for 30 "the notice of the new download" notice_shown
    hold_notice
    look playback-download CSeachResultsDialog CDownloadDialog
    click_widget CDownloadDialog close
    wait_gone CDownloadDialog
    click_widget CSeachResultsDialog close
    wait_gone CSeachResultsDialog
    # On a quick machine the download may end, and its notice with it, while the windows above
    # are still looked at: then the finished file is there, and the notice is not seen this time.
    downloaded() { [ -n "$(find "$dist/Organization/RemoteRecord" -type f ! -name '*.part.*' -size +0 2>/dev/null | head -n 1)" ]; }
    if poll_for 180 notice_shown folder; then
      hold_notice
      look playback-downloaded FatherTabWidget
    elif downloaded; then
      step "the finished download's notice ended before it could be looked at"
    else
      fail "neither the finished download nor its notice came"
    fi
  fi

  # ------------------------------------------------------------ the time clip dialog
  if only clip; then
    new_tab Playback
    wait_for 30 "the playback page" at FatherTabWidget btnSearchResults
    playback_search
    # Play by time: a double click on the time bar five minutes into the day, in its first recording.
    wait_for 30 "the time bar" at FatherTabWidget - CQuadrixTimeBar
    read -r RX RY RW RH < <(ui rect "$dump" FatherTabWidget - CQuadrixTimeBar)
    xdotool mousemove $((RX + 6 + 300 * (RW - 12) / 86400)) $((RY + 22)) click --repeat 2 --delay 80 1
    wait_for 60 "a playback stream at the simulator" playing_back
    # A played-back picture keeps its own aspect, as the live view's does.
    poll_for 30 picture_centred ||
      fail "the played-back picture is not in the middle of its window: $(cat "$work/centred.txt" 2>/dev/null)"
    # Paused, the picture behind the dialog holds still.
    tool "$(tr_key "Quadrix.Pause")"
    tool "$(tr_key "Quadrix.Time clip download")"
    wait_window CTimeClipDialog
    look clip CTimeClipDialog
    click_widget CTimeClipDialog close
    wait_gone CTimeClipDialog
    close_tab
  fi

  # ------------------------------------------------------------ tours and event configuration
  if only config; then
    new_tab TourTask
    wait_for 60 "the tour page" at FatherTabWidget Tourlist
    look tours FatherTabWidget
    click_widget FatherTabWidget btnAdd
    wait_for 30 "the new plan" entry_shown "$(tr_key "TourTask.New TourPlan")"
    look tours-plan FatherTabWidget
    click_widget FatherTabWidget btnAddTask
    wait_window CTaskEditDialog
    wait_for 30 "the editor's device tree" entry_shown "Device Group"
    look task-edit CTaskEditDialog
    fits CTaskEditDialog tableWidget
    click_widget CTaskEditDialog btnCancel
    wait_gone CTaskEditDialog
    close_tab

    # Event configuration: the recorder's first alarm input, its linkage and arming days.
    new_tab EventConfig
    wait_for 60 "the event configuration page" at FatherTabWidget listWidget
    open_rows "Device Group"
    wait_for 60 "the recorder in the source tree" entry_shown NVR-Main
    open_rows NVR-Main
    input_row="$(tr_key "Device.Alarm Channel") 1"
    wait_for 30 "the alarm input row" entry_shown "$input_row"
    click_entry "$input_row"
    wait_for 30 "the alarm input's type" at FatherTabWidget labAlarmType
    look alarm-source FatherTabWidget
    click_tab "$(tr_key "EventCfg.Link Video")"
    wait_for 30 "the alarm grid" at FatherTabWidget tableWidget
    look alarm-link FatherTabWidget
    fits FatherTabWidget tableWidget
    click_tab "$(tr_key "EventCfg.Defence Time")"
    click_widget FatherTabWidget btnSetSun
    wait_window CDefTimeSet
    look alarm-day CDefTimeSet
    click_widget CDefTimeSet btnCancel
    wait_gone CDefTimeSet
    look alarm-week FatherTabWidget
    # Armed all week: beside every day's name, Sunday's too, lies its green bar.
    for day in Sun Mon Satur; do
      rect_of FatherTabWidget "lab$day"
      label_mid=$((RY + RH / 2))
      rect_of FatherTabWidget "time$day"
      import -window root -depth 8 -crop "$((RW - 60))x5+$((RX + 30))+$((label_mid - 2))" +repage "ppm:$work/dayrow.ppm" 2>/dev/null
      python3 "$here/ppmcheck.py" colourful "$work/dayrow.ppm" >/dev/null || fail "no bar beside the day lab$day"
    done
    close_tab
  fi

  # ------------------------------------------------------------ events and log
  if only logs; then
    # The events page with the alarm of the recorder's first input listed.
    new_tab Event
    wait_for 60 "the events page" at FatherTabWidget tableEvent
    sim_command alarm NVR-Main 0 0 on >/dev/null || fail "the simulator refused the alarm"
    wait_for 60 "the alarm in the event list" rows_shown FatherTabWidget tableEvent
    sim_command alarm NVR-Main 0 0 off >/dev/null || fail "the simulator refused to end the alarm"
    look events FatherTabWidget
    fits FatherTabWidget tableEvent
    # The waiting alarm's handle box looks like the rows' own boxes.
    boxes_fit FatherTabWidget tableEvent
    # The recorder's first alarm input is named as one, not as a camera channel.
    input_name="$(tr_key "Event.AlarmSensor") 1"
    [ "$(ui cell "$dump" FatherTabWidget tableEvent 0 4)" = "$input_name" ] ||
      fail "the event list names the alarm's source $(ui cell "$dump" FatherTabWidget tableEvent 0 4)"
    # The badge counts the alarm below its bell: no white of the number lies on the bell.
    wait_for 30 "the badge" shown CAlarmEventDialog
    read -r gx gy gw gh < <(ui geometry "$dump" CAlarmEventDialog)
    import -window root -depth 8 -crop "28x31+$((gx + 34))+$((gy + 10))" +repage "ppm:$work/bell.ppm" 2>/dev/null
    import -window root "$artefacts/$skin-badge.png"
    python3 "$here/ppmcheck.py" nowhite "$work/bell.ppm" >/dev/null || fail "the badge's number covers its bell"
    close_tab

    # The log page: the operation log's conditions, then the alarm log from the type list, with
    # the alarm above found.
    new_tab Log
    wait_for 60 "the log page" at FatherTabWidget cmbLogType
    look log FatherTabWidget
    fits FatherTabWidget tableWidget
    # The wheel over the type list turns it to its second entry without opening its list.
    wait_for 30 "the alarm log's conditions" log_type_chosen "Log.Alarm Type" 5
    click_widget FatherTabWidget btnSearch
    wait_for 60 "the recorder's alarm in the log" rows_shown FatherTabWidget tableWidget
    look log-alarms FatherTabWidget
    fits FatherTabWidget tableWidget
    [ "$(ui cell "$dump" FatherTabWidget tableWidget 0 2)" = "$(tr_key "Log.AlarmSensor") 1" ] ||
      fail "the alarm log names the alarm's source $(ui cell "$dump" FatherTabWidget tableWidget 0 2)"
    close_tab
  fi

  # ------------------------------------------------------------ remote device configuration
  if only devcfg; then
    new_tab DevideCFG
    wait_for 60 "the device configuration page" entry_shown "Device Group"
    # Opened from its tile, before a device is chosen, the pane says what to do.
    wait_for 30 "the hint to choose a device" has_text FatherTabWidget labChooseDevice
    look devcfg-choose FatherTabWidget
    entry_shown NVR-Main || open_rows "Device Group"
    click_entry NVR-Main
    wait_for 60 "the configuration screens" at FatherTabWidget labDeviceName
    look devcfg FatherTabWidget
    # The device tab names the device as the simulator reports it, a fact a row.
    for fact in "labDeviceName NVR-Main" "labDeviceModel NVR-16" "labDeviceFirmware 1.0.0" "labDeviceMac 00-1A-2B-00-00-03"; do
      said="$(ui text "$dump" FatherTabWidget "${fact%% *}")"
      if [ "$said" != "${fact#* }" ]; then
        echo "FAULT $skin-devcfg: the device tab's ${fact%% *} reads '$said', not '${fact#* }'" >&2
        faults=$((faults + 1))
      fi
    done
    click_tab "$(tr_key "Setwise.Video")"
    wait_for 30 "the device's video settings" has_text FatherTabWidget labVideoNow
    look devcfg-video FatherTabWidget
    # The network fields and the record week's choosers at their natural widths, the channels by
    # their names.
    click_tab "$(tr_key "Setwise.Network")"
    wait_for 30 "the device's network settings" has_text FatherTabWidget lineNetIp
    look devcfg-network FatherTabWidget
    click_tab "$(tr_key "Setwise.Record")"
    wait_for 30 "the device's record settings" at FatherTabWidget cmbRecordType0
    look devcfg-record FatherTabWidget
    [ "$(ui text "$dump" FatherTabWidget cmbRecordChannel)" = "NVR-Main CH1" ] ||
      fail "the record screen names the first channel $(ui text "$dump" FatherTabWidget cmbRecordChannel)"
    click_tab "$(tr_key "Setwise.Upgrade")"
    wait_for 30 "the upgrade screen" at FatherTabWidget btnUpgrade
    look devcfg-upgrade FatherTabWidget
    # The upgrade server has nothing for the recorder: said on the screen, the button not offered.
    none_text="$(tr_key "Setwise.The upgrade server has no newer firmware for this device.")"
    server_offered() {
      python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w["name"] == "btnServerUpgrade":
            sys.exit(0 if w["enabled"] else 1)
sys.exit(1)
PY
    }
    if [ "$(ui text "$dump" FatherTabWidget labUpgradeState)" != "$none_text" ] || server_offered; then
      echo "FAULT $skin-devcfg-upgrade: the server upgrade is offered though the server has nothing newer" >&2
      faults=$((faults + 1))
    fi
    close_tab
  fi

  # ------------------------------------------------------------ LAN search and the cloud panels
  if only cloud; then
    new_tab Device
    wait_for 60 "the Devices page" at FatherTabWidget btnAutoSearch
    click_widget FatherTabWidget btnAutoSearch
    wait_window CDeviceSearchDialog
    look lan-search CDeviceSearchDialog
    click_widget CDeviceSearchDialog cmbDeviceModel
    xdotool key Home Return
    click_widget CDeviceSearchDialog btnSerch
    wait_for 60 "the camera found" rows_shown CDeviceSearchDialog tableAuto
    look lan-found CDeviceSearchDialog
    fits CDeviceSearchDialog tableAuto
    read -r fx fy < <(first_row CDeviceSearchDialog tableAuto)
    click_at "$fx" "$fy"
    click_widget CDeviceSearchDialog btnModify
    wait_window CDeviceModifyDialog
    look lan-modify CDeviceModifyDialog
    click_widget CDeviceModifyDialog btnCancel
    wait_gone CDeviceModifyDialog
    click_widget CDeviceSearchDialog btnCancel
    wait_gone CDeviceSearchDialog

    click_tab "$(tr_key "Device.Cirrus Cloud")"
    wait_for 30 "the Cirrus Cloud panel" at FatherTabWidget butLogin
    look cloud-cirrus FatherTabWidget
    click_tab "$(tr_key "Device.Nuvola")"
    wait_for 30 "the nuvola panel" at FatherTabWidget butInitialization
    look cloud-nuvola FatherTabWidget
    click_widget FatherTabWidget butInitialization
    wait_window CRegistered
    look cloud-register CRegistered
    click_widget CRegistered btnCancel
    wait_gone CRegistered
    click_widget FatherTabWidget butForget
    wait_window CForget
    look cloud-forget CForget
    click_widget CForget btnCancel
    wait_gone CForget
    type_into FatherTabWidget lineUserName "$cloud_account"
    type_into FatherTabWidget linePassword "$cloud_password"
    click_widget FatherTabWidget butLogin
    wait_for 60 "the account's device table" at FatherTabWidget tableNuvo
    wait_for 60 "the shared device's row" at FatherTabWidget btnModify
    look cloud-table FatherTabWidget
    fits FatherTabWidget tableNuvo
    click_widget FatherTabWidget btnModify
    wait_window CDeviceAddDialog
    look cloud-modify CDeviceAddDialog
    click_widget CDeviceAddDialog btnCancel
    wait_gone CDeviceAddDialog
    close_tab
  fi

  # ------------------------------------------------------------ e-map page and window
  if only maps; then
    new_tab E_Map
    wait_for 60 "the e-map page" at FatherTabWidget newMapSource
    wait_for 30 "the map in the picture strip" entry_shown "$map_name"
    read -r mx my < <(ui item "$dump" "$map_name")
    xdotool mousemove "$mx" "$my" click --repeat 2 --delay 80 1
    map_open() { dump probe && [ "$(ui text "$dump" FatherTabWidget m_leMapName)" = "$map_name" ]; }
    wait_for 30 "the map opened" map_open
    # The long channel name in the 230-pixel device tree: cut in the middle with the whole name in
    # its tool tip (the look below finds a row cut at its end).
    click_entry "Device Group"
    xdotool key Right
    click_entry NVR-Main
    xdotool key Right
    wait_for 30 "the long channel name in the device tree" entry_shown "$long_channel"
    look emap FatherTabWidget
    click_widget FatherTabWidget newMapSource
    wait_window CEditMapSources
    look emap-add CEditMapSources
    click_widget CEditMapSources cancel
    wait_gone CEditMapSources
    close_tab
    # Back on the live page, the one tab left: its map button opens the e-map window.
    click_widget FatherTabWidget btnEmap
    wait_window CEMapDlg
    wait_for 30 "the map in the window's tree" entry_shown "$map_name"
    # The window opens on the first map, not on an empty view: the picture's light frame shows.
    map_painted() {
      local x y w h
      read -r x y w h < <(ui rect "$dump" CEMapDlg emapWindowView)
      [ "$(import -window root -depth 8 -crop "${w}x${h}+$x+$y" +repage ppm:- | python3 -c '
import sys
px = sys.stdin.buffer.read().split(b"\n", 3)[3]
print(sum(1 for i in range(0, len(px) - 2, 3) if abs(px[i] - 0xd0) < 12 and abs(px[i + 1] - 0xd8) < 12 and abs(px[i + 2] - 0xe0) < 12))')" -gt 500 ]
    }
    wait_for 30 "the first map shown in the window as it opens" map_painted
    # The map's alarm input is named as one in the window's tree.
    click_entry "$map_name"
    xdotool key Right
    wait_for 30 "the map's alarm input in the tree" entry_shown "NVR-Main:$(tr_key "Emap.Alarm Channel" | sed 's/ *$//') 1"
    look emap-window CEMapDlg
    # Escape from its list closes it (its close button may lie under the processor meter).
    xdotool key Escape
    wait_gone CEMapDlg
  fi

  # ------------------------------------------------------------ record plan and settings
  if only plans; then
    new_tab RecordPlan
    wait_for 60 "the record plan page" at FatherTabWidget btnRun
    wait_for 60 "the device tree" entry_shown "Device Group"
    look recordplan FatherTabWidget
    # The channel area is never a blank: its tiles, or the line saying how channels get there.
    channel_area_filled() {
      dump probe && { [ "$(ui count "$dump" CChannelItem)" -gt 0 ] || ui find "$dump" FatherTabWidget labChannelHint >/dev/null; }
    }
    wait_for 30 "the channel area showing its channels or how to add them" channel_area_filled
    click_widget FatherTabWidget btnRecordPlan
    wait_for 30 "the week editor" at FatherTabWidget tableSun
    look recordplan-week FatherTabWidget
    click_widget FatherTabWidget btnSetSun
    wait_window CTimeSect
    look recordplan-day CTimeSect
    click_widget CTimeSect btnCancel
    wait_gone CTimeSect
    close_tab

    click_widget FatherTabWidget titleSetting painted
    wait_window CSystemConfig
    tip_time
    look settings CSystemConfig
    click_widget CSystemConfig btnRecord
    wait_for 30 "the storage group" at CSystemConfig linePicturePath
    look settings-storage CSystemConfig
    click_widget CSystemConfig btnCancel
    wait_gone CSystemConfig
  fi
  # ------------------------------------------------------------ dialogs and messages
  if only dialogs; then
    # The device list's export: refused without a file, the hint above the buttons; then written.
    new_tab Device
    wait_for 60 "the Devices page" at FatherTabWidget btnBackup
    click_widget FatherTabWidget btnBackup
    wait_window CDeviceExport
    click_widget CDeviceExport btnBackup
    wait_for 30 "the export's refusal" has_text CDeviceExport labHint
    look device-export CDeviceExport
    click_widget CDeviceExport butFile
    wait_window QFileDialog
    type_into QFileDialog fileNameEdit "$work/devices-$skin.xml"
    xdotool key Return
    wait_gone QFileDialog
    type_into CDeviceExport linePassphrase "Export-pass-$skin"
    type_into CDeviceExport lineConfirm "Export-pass-$skin"
    click_widget CDeviceExport btnBackup
    wait_window CInformation
    look device-exported CInformation
    message_kind success
    click_widget CInformation btnOk
    wait_gone CInformation
    [ -s "$work/devices-$skin.xml" ] || fail "the device list was not written"
    close_tab

    # Settings: "Backup and Restore" marks its button alone; a backup, then its restore asks with
    # the folders it would use.
    click_widget FatherTabWidget titleSetting painted
    wait_window CSystemConfig
    click_widget CSystemConfig btnBuckOrRe
    # Off the column, so that no button shows the pointer's hover.
    xdotool mousemove $((WX + WW / 2)) $((WY + 12))
    wait_for 30 "the scrolling to end" still "$WX" "$WY" "$WW" "$WH"
    look settings-backup CSystemConfig
    marked="$(marked_nav)"
    if [ "$marked" != btnBuckOrRe ]; then
      echo "FAULT $skin-settings-backup: marked in the navigation: '$marked', not btnBuckOrRe alone" >&2
      faults=$((faults + 1))
    fi
    backup_file="$work/settings-$skin.ini"
    click_widget CSystemConfig btnBackup
    wait_window QFileDialog
    type_into QFileDialog fileNameEdit "$backup_file"
    xdotool key Return
    wait_gone QFileDialog
    wait_for 30 "the settings backup file" test -s "$backup_file"
    click_widget CSystemConfig btnRestore
    wait_window QFileDialog
    type_into QFileDialog fileNameEdit "$backup_file"
    xdotool key Return
    wait_gone QFileDialog
    wait_window CInformation
    look settings-restore CInformation
    message_kind question
    click_widget CInformation btnCancel
    wait_gone CInformation
    click_widget CSystemConfig btnCancel
    wait_gone CSystemConfig

    # The log export suggests a name of the log's kind and searched range; its success asks.
    new_tab Log
    wait_for 60 "the log page" at FatherTabWidget cmbLogType
    # A page is kept when its tab closes: the log page opened earlier in this run may still show
    # the alarm log, so the wheel turns its type list back to the operation log.
    wait_for 30 "the operation log's conditions" log_type_chosen "Log.Operation Type" 4
    click_widget FatherTabWidget btnSearch
    wait_for 60 "the operation log's rows" rows_shown FatherTabWidget tableWidget
    click_widget FatherTabWidget btnBackup
    wait_window QFileDialog
    suggested="$(ui text "$dump" QFileDialog fileNameEdit)"
    if ! [[ "$suggested" =~ ^"$(tr_key "Log.Operation Type")"\ [0-9]{8}_[0-9]{4}-[0-9]{8}_[0-9]{4}\.xml$ ]]; then
      echo "FAULT $skin-log-export: the suggested file name is '$suggested'" >&2
      faults=$((faults + 1))
    fi
    type_into QFileDialog fileNameEdit "$work/log-$skin.xml"
    xdotool key Return
    wait_gone QFileDialog
    wait_window CInformation
    look log-exported CInformation
    message_kind success
    click_widget CInformation btnCancel
    wait_gone CInformation
    close_tab
  fi
  stop_client
  if only wizard; then
    # The next start offers the remembered password: its placeholder ends before the eye.
    e2e_start_client
    wait_window CLogin
    remembered_shown() { dump probe && python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w["name"] == "linePassword" and w.get("placeholder"):
            sys.exit(0)
sys.exit(1)
PY
    }
    wait_for 30 "the remembered password's placeholder" remembered_shown
    look login-remembered CLogin
    stop_client
  fi
done

[ "$faults" = 0 ] || fail "$faults screens do not look finished (screenshots and dumps in $artefacts)"
step "passed; screenshots in $artefacts"
