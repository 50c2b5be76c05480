#!/usr/bin/env bash
# The playback search end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events (xdotool). Logs in, opens the playback page,
# ticks the first channel, puts the search on yesterday, searches, shows the result rows,
# downloads the first recording and checks that FFmpeg reads the file with the recording's length.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SHOTS=1 keeps a picture of every step in the work folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

# Short recordings (110 s of every 120 s) that download at 32 times real time; yesterday is
# never an empty day.
segment=120; gap=10
addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Play\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0A\"
          channels=\"2\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"$segment\" gap=\"$gap\" days=\"3\" emptyDays=\"2\" downloadSpeed=\"32\"/>
  </Device>"
# Downloads as MP4 into a folder of the work tree.
downloads="$work/downloads"
cat >> "$dist/Organization/Config.ini" <<INI

[Storage]
RemoteRecordPath=$downloads
Record=2
INI

snap() { [ -n "${E2E_SHOTS:-}" ] && import -window root "$work/step-$1.png" 2>/dev/null || true; }

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
main_x=$WX; main_y=$WY
snap home

step "open the playback page from its home tile"
shot "$work/page0.ppm" 0 30 210 300
click $PLAYBACK_TILE_X $PLAYBACK_TILE_Y
wait_for 30 "the playback page" region_changed "$work/page0.ppm" 0 30 210 300
wait_for 30 "the page to settle" settled 0 30 210 500
snap page
