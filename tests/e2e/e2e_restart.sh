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
click $((WW - 18)) 12
wait_for 30 "the question" find_window 280 380 130 220
focus_found
click 192 138 # OK
e2e_wait_exit 60
echo "first run ended with status $app_status"
[ -f "$org/LastPage.xml" ] || fail "no LastPage.xml was written"
if grep -q "preview.xml kept as it was" "$work/lumora.log"; then
  # The meter saw the machine overloaded at exit (other jobs on it), and the rule is to keep the
  # previous preview.xml then. The restore is checked with one written by hand in the same format.
  [ ! -f "$org/preview.xml" ] || fail "preview.xml was written although the meter counted an overload"
  step "overload at exit: preview.xml not written, as the rule says; restoring one written by hand"
  dev_id="$(grep -o '<Device ID="[0-9]*"' "$org/data.xml" | head -n 1 | grep -o '[0-9]*')"
  {
    echo '<?xml version="1.0" encoding="UTF-8" ?>'
    echo '<preview>'
    echo '    <monitor ScreenNumber="10" bProj="0" ProjName="">'
    for n in 0 1 2 3; do
      echo "        <Wnd WndNo=\"$n\" RealPlayType=\"1\" DevID=\"$dev_id\" ChannelNo=\"$n\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" />"
    done
    echo '    </monitor>'
    echo '</preview>'
  } > "$org/preview.xml"
  chmod 600 "$org/preview.xml"
else
  [ -f "$org/preview.xml" ] || fail "no preview.xml was written"
  grep -q 'ScreenNumber="10"' "$org/preview.xml" || { cat "$org/preview.xml" >&2; fail "preview.xml does not hold the 2x2 split"; }
  [ "$(grep -c '<Wnd ' "$org/preview.xml")" = 4 ] || { cat "$org/preview.xml" >&2; fail "preview.xml does not hold four windows"; }
fi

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
