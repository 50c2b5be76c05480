#!/usr/bin/env bash
# The live page end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events sent from outside (xdotool). Logs in,
# opens the live page, plays one channel and checks that its picture moves and has colour,
# fills a 2x2 split, takes a snapshot and records five seconds that FFmpeg must be able to read
# (the window's record dot red while it records, grey before and after);
# a channel whose stream needs a decode password shows that notice in its window. The window
# manager's close (sent as a window manager does: there is none on the display) asks while the
# recording runs and Cancel keeps it recording; with nothing running it ends the program at once.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SCREENSHOT=<file.png> keeps a picture of the page with four channels playing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Test\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-09\"
          channels=\"4\" alarmIn=\"1\" alarmOut=\"1\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Device id=\"IPC-Zlock\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0B\"
          channels=\"1\" alarmIn=\"1\" alarmOut=\"1\" streamPassword=\"vault1234\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
# The program describes its widgets on request (the text a video window shows).
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# ---------------------------------------------------------------- the programs
e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
step "open the live page from its home tile"
e2e_open_live_page
step "expand the device in the organisation tree"
e2e_expand_device

step "double-click the first channel"
double_click $tree_x $tree_first_channel_y
wait_for 90 "a coloured picture in the first cell" cell_colourful 0
picture "$work/a.ppm" 0
# The test picture's box runs a loop: a later picture can match the first, so look a few times.
moved() { picture "$work/b.ppm" 0 && python3 "$here/ppmcheck.py" differ "$work/a.ppm" "$work/b.ppm" >/dev/null; }
wait_for 10 "the picture to move" moved
python3 "$here/ppmcheck.py" colourful "$work/b.ppm" || fail "the picture lost its colours"

step "open the other three channels into the 2x2 split"
for n in 1 2 3; do
  double_click $tree_x $((tree_first_channel_y + n * tree_row))
  wait_for 90 "a coloured picture in cell $n" cell_colourful "$n"
done
if [ -n "${E2E_SCREENSHOT:-}" ]; then
  import -window root -crop "${WW}x${WH}+${WX}+${WY}" +repage "$E2E_SCREENSHOT"
  step "page picture written to $E2E_SCREENSHOT"
fi

# The tool bar of a cell: record, snapshot, sound, ... counted from the cell's left edge.
record_x=246; snapshot_x=265; bar_y=11
step "snapshot of the first cell"
click $(($(cell_x 0) + snapshot_x)) $(($(cell_y 0) + bar_y))
has_picture() { find "$dist" -path "$dist/bin" -prune -o -type f \( -iname '*.jpg' -o -iname '*.bmp' -o -iname '*.png' \) -newer "$work/a.ppm" -size +1k -print | grep -q .; }
wait_for 30 "the snapshot file" has_picture
find "$dist" -path "$dist/bin" -prune -o -type f \( -iname '*.jpg' -o -iname '*.bmp' -o -iname '*.png' \) -newer "$work/a.ppm" -print

step "record five seconds"
# The record dot in the cell's tool bar is red while the recording runs, and only then.
record_dot() { shot "$work/bar.ppm" "$(cell_x 0)" "$(cell_y 0)" "$cell_w" "$bar_h" && python3 "$here/ppmcheck.py" "$1" "$work/bar.ppm" >/dev/null; }
record_dot nored || fail "the record dot is red before any recording"
touch "$work/record.mark"
click $(($(cell_x 0) + record_x)) $(($(cell_y 0) + bar_y))
recording() { find "$dist" -path "$dist/bin" -prune -o -type f -newer "$work/record.mark" \( -iname '*.mp4' -o -iname '*.avi' -o -iname '*.h264' -o -iname '*.265' -o -iname '*.mkv' -o -iname '*.ts' \) -print | head -n 1; }
has_recording() { [ -n "$(recording)" ]; }
wait_for 30 "the recording file" has_recording
wait_for 30 "the red record dot while recording" record_dot red
file="$(recording)"

step "the window manager's close names the recording; Cancel keeps it recording"
main_window="$WID $WX $WY $WW $WH"
python3 "$here/wmclose.py" "$WID" || fail "the main window could not be sent the window manager's close"
wait_window CInformation
question="$(ui text "$dump" CInformation labtext)"
[[ "$question" == "$(tr_key "Main.Are you sure to exit application?")"* ]] \
  || fail "the window manager's close asks \"$question\", not the close button's question"
[[ "$question" == *"$(tr_key "Main.These local recordings stop:")"* ]] || fail "the question names no recording: $question"
click_widget CInformation btnCancel
wait_gone CInformation
read -r WID WX WY WW WH <<<"$main_window"
kill -0 "$app_pid" 2>/dev/null || fail "the client ended after Cancel"
size_then=$(stat -c %s "$file")
grows() { [ "$(stat -c %s "$file")" -gt "$size_then" ]; }
wait_for 30 "the recording to go on growing after Cancel" grows
record_dot red || fail "the record dot is not red after Cancel"
sleep 3
click $(($(cell_x 0) + record_x)) $(($(cell_y 0) + bar_y))
stable() { local a b; a=$(stat -c %s "$file"); sleep 0.5; b=$(stat -c %s "$file"); [ "$a" = "$b" ] && [ "$a" -gt 1000 ]; }
wait_for 30 "the recording to close" stable
wait_for 30 "the record dot back to grey" record_dot nored
step "probe $file"
probe="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_type,nb_read_frames -of csv=p=0 "$file")" \
  || fail "ffprobe cannot read $file"
echo "$probe"
frames="$(echo "$probe" | awk -F, '$1=="video" {print $2; exit}')"
[ -n "$frames" ] && [ "$frames" -ge 25 ] || fail "the recording holds too few video frames: ${frames:-none}"

step "a channel whose stream needs a decode password says so in its window"
# The second device, below the first one's four channel rows: expand it, double-click its channel.
locked_y=$((tree_first_channel_y + 4 * tree_row))
shot "$work/tree2.ppm" 0 $((locked_y + 10)) 210 60
click 41 "$locked_y"
wait_for 30 "the locked device's channel row" region_changed "$work/tree2.ppm" 0 $((locked_y + 10)) 210 60
double_click $tree_x $((locked_y + tree_row))
decode_text="$(sed -n 's/^Main\.Please input right decode password!=//p' "$LUMORA_DIST/Language/English.ini" | head -n 1)"
[ -n "$decode_text" ] || fail "no decode-password text in English.ini"
password_asked() {
  dump locked >/dev/null && python3 - "$dump" "$decode_text" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    for w in window["widgets"]:
        if w["class"] == "CVideoWidget" and w.get("text") == sys.argv[2] and w["visible"]["w"] > 0:
            sys.exit(0)
sys.exit(1)
PY
}
wait_for 60 "\"$decode_text\" in the window of the locked channel" password_asked

step "the window manager's close with nothing running ends the program without a question"
python3 "$here/wmclose.py" "$WID" || fail "the main window could not be sent the window manager's close"
e2e_wait_exit 60
[ "$app_status" = 0 ] || fail "the client ended with status $app_status"
step "passed"
