#!/usr/bin/env bash
# The live page end to end: the real program in a virtual X display against the device
# simulator, driven only by mouse and keyboard events sent from outside (xdotool). Logs in,
# opens the live page, plays one channel and checks that its picture moves and has colour,
# fills a 2x2 split, takes a snapshot and records five seconds that FFmpeg must be able to read.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer);
# E2E_SCREENSHOT=<file.png> keeps a picture of the page with four channels playing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${LUMORA_DIST:?LUMORA_DIST must name the run-time tree}"
: "${E2E_SETUP:?E2E_SETUP must name the e2e_setup program}"

if [ -z "${E2E_INNER:-}" ]; then
  for tool in xvfb-run xdotool import ffprobe python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
  done
  export E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "${BASH_SOURCE[0]}"
fi

work="$(mktemp -d /tmp/lumora-e2e.XXXXXX)"
dist="$work/dist"
sim_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -z "${E2E_KEEP:-}" ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$work/failure.png" 2>/dev/null && echo "screen at failure: $work/failure.png" >&2
  E2E_KEEP=1
  echo "--- lumora log" >&2; tail -n 30 "$work/lumora.log" >&2 || true
  echo "--- devsim log" >&2; tail -n 30 "$work/devsim.log" >&2 || true
  exit 1
}
step() { echo "[$(date +%T)] $*"; }

# ---------------------------------------------------------------- a private run-time tree
cp -a "$LUMORA_DIST" "$dist"
rm -rf "$dist/Organization" "$dist/demo/devsim-cache"
mkdir -p "$dist/Organization" "$dist/demo"
free_port() {
  python3 -c 'import socket,sys; s=socket.socket(); s.bind((sys.argv[1],0)); print(s.getsockname()[1])' "$1"
}
addr="127.$((RANDOM % 200 + 20)).$((RANDOM % 200 + 1)).$((RANDOM % 200 + 1))"
cat > "$dist/demo/roster.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Roster keepAliveMs="5000">
  <Service address="127.0.0.1" port="$(free_port 127.0.0.1)"/>
  <Control address="127.0.0.1" port="$(free_port 127.0.0.1)"/>
  <Device id="IPC-Test" type="1" sdk="0" address="$addr" port="$(free_port "$addr")" mac="00-1A-2B-00-00-09"
          channels="4" alarmIn="1" alarmOut="1">
    <User name="admin" password="demo1234"/>
    <Resolution current="true">640*360</Resolution>
  </Device>
</Roster>
XML
bash "$here/../../scripts/demo-data.sh" "$dist" >/dev/null
password="E2e-Pass-$RANDOM-x"
"$E2E_SETUP" "$dist/bin" "$password" || fail "cannot write the administrator"

# ---------------------------------------------------------------- helpers
# wait_for <seconds> <what> <command...>: polls the command until it succeeds.
wait_for() {
  local limit=$1 what=$2; shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "timed out waiting for $what"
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
# Finds the window whose size lies in the range; sets WX WY WW WH.
find_window() {
  local minw=$1 maxw=$2 minh=$3 maxh=$4 line
  line="$(windows | awk -v a="$minw" -v b="$maxw" -v c="$minh" -v d="$maxh" '$4>=a && $4<=b && $5>=c && $5<=d {print; exit}')"
  [ -n "$line" ] || return 1
  read -r _ WX WY WW WH <<<"$line"
}
shot() { # shot <file.ppm> <x> <y> <w> <h> (relative to the main window)
  import -window root -depth 8 -crop "$4x$5+$((WX + $2))+$((WY + $3))" +repage "ppm:$1" 2>/dev/null
}
click() { xdotool mousemove $((WX + $1)) $((WY + $2)) click 1; }
double_click() { xdotool mousemove $((WX + $1)) $((WY + $2)) click --repeat 2 --delay 80 1; }
region_changed() { # region_changed <before.ppm> <x> <y> <w> <h>
  shot "$work/now.ppm" "$2" "$3" "$4" "$5" && ! cmp -s "$1" "$work/now.ppm"
}

# Layout of the main window (1024x768, dark skin): the organisation tree on the left, the
# 2x2 grid right of it, every cell with a 20-pixel tool bar above its picture.
grid_x=210; grid_y=30; cell_w=404; cell_h=349; bar_h=20
cell_x() { echo $((grid_x + ($1 % 2) * cell_w)); }
cell_y() { echo $((grid_y + ($1 / 2) * cell_h)); }
picture() { # picture <file.ppm> <cell>: the middle of a cell's picture
  shot "$1" $(($(cell_x "$2") + 40)) $(($(cell_y "$2") + bar_h + 40)) $((cell_w - 80)) $((cell_h - bar_h - 80))
}
cell_colourful() { picture "$work/cell$1.ppm" "$1" && python3 "$here/ppmcheck.py" colourful "$work/cell$1.ppm" >/dev/null; }
tree_x=134; tree_first_channel_y=165; tree_row=22

# ---------------------------------------------------------------- the programs
"$dist/bin/devsim" --roster "$dist/demo/roster.xml" >"$work/devsim.log" 2>&1 &
sim_pid=$!
wait_for 30 "the simulator" grep -q "ready" "$work/devsim.log"

step "start the client"
QT_QPA_PLATFORM=xcb "$dist/bin/lumora" >"$work/lumora.log" 2>&1 &
app_pid=$!

wait_for 60 "the login dialog" find_window 600 900 350 600
step "log in"
click 380 150
xdotool key ctrl+a
xdotool type --delay 40 admin
xdotool key Tab
xdotool type --delay 40 "$password"
xdotool key Return

wait_for 60 "the main window" find_window 1000 1599 700 999
[ "$WW" = 1024 ] && [ "$WH" = 768 ] || fail "main window is ${WW}x${WH}, the layout expects 1024x768"
step "open the live page from its home tile"
shot "$work/tree0.ppm" 0 30 210 300
click 141 151
wait_for 30 "the live page" region_changed "$work/tree0.ppm" 0 30 210 300
step "expand the device in the organisation tree"
settled() { shot "$work/s1.ppm" 0 30 210 300 && sleep 0.5 && shot "$work/s2.ppm" 0 30 210 300 && cmp -s "$work/s1.ppm" "$work/s2.ppm"; }
wait_for 30 "the tree to settle" settled
shot "$work/tree1.ppm" 0 150 210 100
click 41 143
wait_for 30 "the channel rows" region_changed "$work/tree1.ppm" 0 150 210 100

step "double-click the first channel"
double_click $tree_x $tree_first_channel_y
wait_for 90 "a coloured picture in the first cell" cell_colourful 0
picture "$work/a.ppm" 0
sleep 1
picture "$work/b.ppm" 0
python3 "$here/ppmcheck.py" differ "$work/a.ppm" "$work/b.ppm" || fail "the picture does not move"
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
touch "$work/record.mark"
click $(($(cell_x 0) + record_x)) $(($(cell_y 0) + bar_y))
recording() { find "$dist" -path "$dist/bin" -prune -o -type f -newer "$work/record.mark" \( -iname '*.mp4' -o -iname '*.avi' -o -iname '*.h264' -o -iname '*.265' -o -iname '*.mkv' -o -iname '*.ts' \) -print | head -n 1; }
wait_for 30 "the recording file" test -n "$(recording)"
sleep 5
click $(($(cell_x 0) + record_x)) $(($(cell_y 0) + bar_y))
file="$(recording)"
stable() { local a b; a=$(stat -c %s "$file"); sleep 0.5; b=$(stat -c %s "$file"); [ "$a" = "$b" ] && [ "$a" -gt 1000 ]; }
wait_for 30 "the recording to close" stable
step "probe $file"
probe="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_type,nb_read_frames -of csv=p=0 "$file")" \
  || fail "ffprobe cannot read $file"
echo "$probe"
frames="$(echo "$probe" | awk -F, '$1=="video" {print $2; exit}')"
[ -n "$frames" ] && [ "$frames" -ge 25 ] || fail "the recording holds too few video frames: ${frames:-none}"
step "passed"
