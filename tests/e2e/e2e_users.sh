#!/usr/bin/env bash
# The users page end to end: the real program in a virtual X display against the device simulator,
# driven only by mouse and keyboard events sent from outside (xdotool). As admin: adds a user with
# the preview right on one channel only and without the Devices menu right, opens the Devices page
# and exits, so the session file names the Devices tab. Then as that user: the home page has no
# Devices tile, the live tree lists only that channel, and the Devices tab is not restored; the
# admin's part of LastPage.xml still holds it.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SCREENSHOT_DIR=<folder> keeps pictures of the pages along the way.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Test\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-09\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
# Reopen the last session's tabs at start ([Basic] Init=2).
python3 - "$dist/Organization/Config.ini" <<'PY'
import configparser, sys
c = configparser.RawConfigParser(); c.optionxform = str; c.read(sys.argv[1])
if not c.has_section("Basic"): c.add_section("Basic")
c.set("Basic", "Init", "2")
with open(sys.argv[1], "w") as f: c.write(f, space_around_delimiters=False)
PY
user="viewer1"
user_password="View-$RANDOM-pass"
data="$dist/Organization"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# Layout of the main window (1024x768, dark skin).
tile_y=628; tile_x0=142; tile_step=141          # the Configuration row of the home page
users_tile_x=$((tile_x0 + tile_step)); devices_tile_x=$((tile_x0 + 2 * tile_step))
live_tile_x=142; live_tile_y=151
plus_y=14
# The users page: its tool buttons, the edit view's fields and boxes.
add_user_x=53; add_user_y=105
name_x=442; name_y=96; password_y=162; confirm_y=206
devices_box_x=878; devices_box_y=301
first_channel_box_x=575; first_channel_box_y=472
save_x=882; save_y=745
# The live page's organisation tree.
tree_device_x=41; tree_device_y=143; tree_first_channel_y=165; tree_row=22

keep_screen() { # keep_screen <name>
  [ -n "${E2E_SCREENSHOT_DIR:-}" ] || return 0
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$E2E_SCREENSHOT_DIR/$1.png"
}
tile() { # tile <file.ppm> <x>: the picture of the home tile centred at x in the Configuration row
  shot "$1" $(($2 - 30)) $((tile_y - 30)) 60 60
}
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
close_client() {
  click 1009 17
  wait_for 30 "the question" find_window 280 380 130 220
  focus_found
  xdotool key Return
  wait_for 60 "the client to exit" exited
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
stored_user() { grep -q "name=\"$user\"" "$data/userinfo.xml"; }

e2e_start_sim
step "start the client as admin"
e2e_start_client
e2e_login admin "$password"
wait_for 30 "the home page to settle" settled 0 540 1024 220
tile "$work/devices_tile.ppm" $devices_tile_x
tile "$work/users_tile.ppm" $users_tile_x
cmp -s "$work/devices_tile.ppm" "$work/users_tile.ppm" && fail "the Devices and Users tiles look alike"

step "open the users page from its home tile"
shot "$work/page0.ppm" 0 30 1024 300
click $users_tile_x $tile_y
wait_for 30 "the users page" region_changed "$work/page0.ppm" 0 30 1024 300
wait_for 30 "the users page to settle" settled 0 30 800 300

step "add a user: preview on the first channel only, no Devices right"
shot "$work/view0.ppm" 220 40 600 300
click $add_user_x $add_user_y
wait_for 30 "the edit view" region_changed "$work/view0.ppm" 220 40 600 300
wait_for 30 "the edit view to settle" settled 220 120 800 640
click $name_x $name_y
xdotool type --delay 40 "$user"
click $name_x $password_y
xdotool type --delay 40 "$user_password"
click $name_x $confirm_y
xdotool type --delay 40 "$user_password"
shot "$work/box0.ppm" $((devices_box_x - 8)) $((devices_box_y - 8)) 16 16
click $devices_box_x $devices_box_y
wait_for 10 "the Devices box to clear" region_changed "$work/box0.ppm" $((devices_box_x - 8)) $((devices_box_y - 8)) 16 16
shot "$work/box1.ppm" $((first_channel_box_x - 8)) $((first_channel_box_y - 8)) 16 16
click $first_channel_box_x $first_channel_box_y
wait_for 10 "the channel tick" region_changed "$work/box1.ppm" $((first_channel_box_x - 8)) $((first_channel_box_y - 8)) 16 16
keep_screen users_edit
click $save_x $save_y
wait_for 30 "the user in userinfo.xml" stored_user
grep "name=\"$user\"" -A2 "$data/userinfo.xml" | grep -q 'chnl id="[0-9]*:0" right="1"' || fail "the user's channel right is not stored"
[ "$(grep -c '<chnl' <(sed -n "/name=\"$user\"/,/<\/User>/p" "$data/userinfo.xml"))" = 1 ] || fail "the user holds more than one channel right"

step "open the Devices page in a new tab, then exit"
click 265 $plus_y
wait_for 30 "the new home tab" settled 0 540 1024 220
tile "$work/check.ppm" $devices_tile_x
cmp -s "$work/check.ppm" "$work/devices_tile.ppm" || fail "the new tab is not a home page"
shot "$work/page1.ppm" 0 30 1024 700
click $devices_tile_x $tile_y
wait_for 30 "the Devices page" region_changed "$work/page1.ppm" 0 30 1024 700
close_client
grep -q 'Tab[^>]*>12<\|"12"\|>12<' "$data/LastPage.xml" || { cat "$data/LastPage.xml" >&2; fail "the admin session did not keep its Devices tab"; }

step "log in as the new user"
e2e_start_client
e2e_login "$user" "$user_password"
wait_for 30 "the restored Users tab" tab_shown "$(tr_key Main.User)"
wait_for 30 "the restored tabs to settle" settled 0 0 780 30
step "a new home tab has no Devices tile"
# Only the Users tab is restored, so "+" stands where it stood with one tab.
click 265 $plus_y
wait_for 30 "the home page to settle" settled 0 540 1024 220
for k in 0 1 2 3 4 5; do
  tile "$work/slot$k.ppm" $((tile_x0 + k * tile_step))
  cmp -s "$work/slot$k.ppm" "$work/devices_tile.ppm" && fail "the Devices tile is shown at slot $k"
done
keep_screen user_home
cmp -s "$work/slot1.ppm" "$work/users_tile.ppm" || fail "the Users tile moved: the home page is not the expected one"
python3 "$here/ppmcheck.py" plain "$work/slot5.ppm" || fail "the Configuration row has six tiles"

step "the live tree lists only the granted channel"
shot "$work/live0.ppm" 0 30 1024 300
click $live_tile_x $live_tile_y
wait_for 30 "the live page" region_changed "$work/live0.ppm" 0 30 1024 300
wait_for 30 "the tree to settle" settled 0 30 210 300
shot "$work/tree1.ppm" 0 150 210 100
click $tree_device_x $tree_device_y
wait_for 30 "the channel rows" region_changed "$work/tree1.ppm" 0 150 210 100
wait_for 30 "the tree to settle" settled 0 30 210 300
keep_screen user_live
shot "$work/row0.ppm" 60 $((tree_first_channel_y - 8)) 140 16
python3 "$here/ppmcheck.py" plain "$work/row0.ppm" && fail "the granted channel is not listed"
for n in 1 2 3; do
  shot "$work/row$n.ppm" 60 $((tree_first_channel_y + n * tree_row - 8)) 140 16
  python3 "$here/ppmcheck.py" plain "$work/row$n.ppm" || fail "channel row $n is listed"
done

step "exit: the Devices tab was not restored, and the admin's tabs stay for the admin"
close_client
# tabs_of <user>: the tab types of the user's part of LastPage.xml (the root's own when it names them).
tabs_of() {
  python3 - "$data/LastPage.xml" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
parts = [root] if root.get("User") == sys.argv[2] else [u for u in root.findall("User") if u.get("Name") == sys.argv[2]]
print(" ".join(t.get("tabType") for p in parts[:1] for page in p.findall("Page") for t in page.findall("Tab")))
PY
}
user_tabs="$(tabs_of "$user")"
admin_tabs="$(tabs_of admin)"
echo "tabs kept: $user: [$user_tabs], admin: [$admin_tabs]"
[ -n "$user_tabs" ] || { cat "$data/LastPage.xml" >&2; fail "the user's tabs were not saved"; }
case " $user_tabs " in *" 12 "*) cat "$data/LastPage.xml" >&2; fail "the Devices tab was restored for the user" ;; esac
case " $admin_tabs " in *" 12 "*) ;; *) cat "$data/LastPage.xml" >&2; fail "the admin's Devices tab was lost by the user's session" ;; esac
step "passed"
