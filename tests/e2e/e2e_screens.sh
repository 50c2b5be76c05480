#!/usr/bin/env bash
# Every built screen in both skins, end to end: the real program in a virtual X display against
# the device simulator, driven only by mouse and keyboard (xdotool). For the first-run wizard, the
# login dialog and its message, the home page, the live page at 1, 4, 25 and 64 windows, the
# menus and the dialogs it asks the program for its visible widgets (LUMORA_WIDGET_DUMP) and
# checks that no two controls overlap, that no text is cut by its widget, that every button shows
# text or a picture, and that no text or tool tip is a raw translation key (tests/e2e/uicheck.py).
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_ARTEFACTS=<folder> keeps the screenshots and dumps there (default: the work folder).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"NVR-Main\" type=\"4\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-03\"
          channels=\"16\" alarmIn=\"2\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
english="$dist/Language/English.ini"
artefacts="${E2E_ARTEFACTS:-$work/screens}"
rm -rf "$artefacts"
mkdir -p "$artefacts"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
cp -a "$dist/Organization" "$work/organization"
faults=0

# ---------------------------------------------------------------- helpers
. "$here/e2e_widgets.sh"
cells_shown() { dump probe && [ "$(ui count "$dump" CQuadrixCell)" = "$1" ]; }
right_click_entry() {
  local xy
  wait_for 30 "the row $1" entry_shown "$1"
  xy="$(ui item "$dump" "$1")"
  xdotool mousemove ${xy% *} ${xy#* } click 3
}
tr_key() { awk -F= -v k="$1" 'index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }' "$english"; }
still() { # still <x> <y> <w> <h>: the screen region is the same twice half a second apart
  import -window root -depth 8 -crop "$3x$4+$1+$2" +repage "ppm:$work/still1.ppm" 2>/dev/null
  sleep 0.5
  import -window root -depth 8 -crop "$3x$4+$1+$2" +repage "ppm:$work/still2.ppm" 2>/dev/null
  cmp -s "$work/still1.ppm" "$work/still2.ppm"
}
# look <name> <window class...>: once the first window is still, keeps a screenshot and the dump
# and checks the named windows.
look() {
  local name="$skin-$1" result; shift
  read -r WX WY WW WH < <(ui geometry "$dump" "$1")
  # The title row holds the clock: the rest of the window must come to rest.
  wait_for 30 "$name to settle" still "$WX" $((WY + 80)) "$WW" $((WH > 100 ? WH - 80 : WH))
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
type_into() { # type_into <window class> <object name> <text>
  click_widget "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
}

e2e_start_sim
for skin in 1 2; do
  step "---- skin $skin"
  # ------------------------------------------------------------ first-run wizard
  fresh_data "$skin"
  rm -f "$dist/Organization/userinfo.xml"
  e2e_start_client
  wait_window CInitialization
  look wizard-password CInitialization
  type_into CInitialization linePassword "abcdefgh"
  type_into CInitialization lineConfirm "abcdefgh"
  xdotool key Return
  wait_for 30 "the two-kinds message" at CInitialization labError1
  look wizard-refused CInitialization
  type_into CInitialization linePassword "Abcdef12"
  type_into CInitialization lineConfirm "Abcdef12"
  xdotool key Return
  wait_for 30 "the questions" at CInitialization lineAnswer1
  look wizard-questions CInitialization
  click_widget CInitialization btnBack
  wait_for 30 "the way back to the password" at CInitialization linePassword
  stop_client

  # ------------------------------------------------------------ login and password reset
  fresh_data "$skin"
  e2e_start_client
  wait_window CLogin
  look login CLogin
  type_into CLogin lineUserName admin
  type_into CLogin linePassword "not-the-password"
  xdotool key Return
  wait_window CInformation
  look wrong-password CInformation
  xdotool key Return
  wait_gone CInformation
  type_into CLogin linePassword "$password"
  xdotool key Return

  # ------------------------------------------------------------ home page
  wait_window FatherTabWidget
  look home FatherTabWidget

  # ------------------------------------------------------------ live page
  click_widget FatherTabWidget LiveView
  wait_for 60 "the live page" at FatherTabWidget CQuadrix
  for split in 4 1 25 64; do
    click_widget FatherTabWidget "quadrixButton_split$split"
    wait_for 30 "$split windows" cells_shown "$split"
    look "live-$split" FatherTabWidget
  done
  click_widget FatherTabWidget quadrixButton_split4
  wait_for 30 "4 windows" cells_shown 4

  # The organisation tree with the recorder's channels, its menu and the rename dialog.
  click_entry NVR-Main
  xdotool key Right
  wait_for 30 "the recorder's channels" entry_shown "NVR-Main CH10"
  look tree FatherTabWidget
  right_click_entry "Device Group"
  wait_window QMenu
  look tree-menu QMenu
  click_entry "$(tr_key "LiveView.Edit Group")"
  wait_window CVideoGroupAddDialog
  look group-rename CVideoGroupAddDialog
  click_widget CVideoGroupAddDialog btnCancel
  wait_gone CVideoGroupAddDialog

  # ------------------------------------------------------------ user menu, lock and about
  read -r ux uy < <(ui find "$dump" FatherTabWidget titleUser painted)
  xdotool mousemove "$ux" "$uy" click 1
  wait_window QMenu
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

  read -r ux uy < <(ui find "$dump" FatherTabWidget titleUser painted)
  xdotool mousemove "$ux" "$uy" click 1
  wait_window QMenu
  click_entry "$(tr_key "Main.Lock screen")"
  wait_window CLockDialog
  look lock CLockDialog
  type_into CLockDialog linePassword "$password"
  xdotool key Return
  wait_gone CLockDialog
  stop_client
done

[ "$faults" = 0 ] || fail "$faults screens do not look finished (screenshots and dumps in $artefacts)"
step "passed; screenshots in $artefacts"
