#!/usr/bin/env bash
# A restart end to end: the real program under a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). Opens four channels into
# a 2x2 split by double clicks, closes the program through the title row and its question,
# starts it again on the same data folder and checks that the 2x2 split is back with four moving
# pictures, and that every file the program wrote into the data folder is private (0600).
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Restart\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
# The tabs and the live windows come back at the next start.
e2e_set_config Basic Init 2
e2e_set_config Basic RecoverPreview true
org="$dist/Organization"
touch "$work/start.mark"

e2e_start_sim
step "first run: log in and open four channels into the 2x2 split"
e2e_start_client
e2e_login
e2e_open_live_page
e2e_expand_device
for n in 0 1 2 3; do
  double_click $tree_x $((tree_first_channel_y + n * tree_row))
  wait_for 90 "a coloured picture in cell $n" cell_colourful "$n"
done

step "close through the title row and its question"
e2e_close_client
echo "first run ended with status $app_status"
[ -f "$org/LastPage.xml" ] || fail "no LastPage.xml was written"
if grep -q "preview.xml kept as it was" "$work/lumora.log"; then
  [ ! -f "$org/preview.xml" ] || fail "preview.xml was written although the meter counted an overload"
fi
e2e_check_preview 4

step "second run on the same data folder"
e2e_start_client
e2e_login
for n in 0 1 2 3; do
  wait_for 90 "moving pictures in cell $n" cell_moving "$n"
done

step "every file the program wrote into the data folder is 0600"
wrong="$(find "$org" -type f -newer "$work/start.mark" ! -perm 600 -printf '%m %p\n')"
[ -z "$wrong" ] || fail "files written with other modes:
$wrong"
find "$org" -type f -newer "$work/start.mark" -printf '%m %P\n' | sort
step "passed"
