#!/usr/bin/env bash
# A download clicked while the download folder's disk is away, end to end: the real program under a
# virtual X display against the device simulator, driven only by mouse and keyboard events. The
# download folder is the mount point of a loop ext4 disk. A first recording downloads onto it (the
# folder is known by its mark from then on); the disk is unmounted lazily (as a disk pulled), an
# empty mount point left. A second recording's download is clicked then: its row says that it waits
# for the disk and nothing is written under the mount point on the system disk. Once the disk is
# mounted back the download starts by itself and ends in one whole file on the disk that FFmpeg
# reads with the recording's length; the system disk under the mount point holds nothing.
# Needs root for the mounts: skipped with words (exit 77) without it or when the machine refuses a
# loop disk.
# Environment: LUMORA_DIST, E2E_SETUP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
if [ "$(id -u)" != 0 ]; then
  echo "skipped: mounting the download disk needs root"
  exit 77
fi
e2e_enter_display "${BASH_SOURCE[0]}"

# The download folder's parent is bound (alone, without the mount under it) at $work/system: there
# the download folder shows what lies on the system disk under whatever is mounted.
downloads="$work/top/downloads"
system="$work/system/downloads"
image="$work/disk.img"
mkdir -p "$downloads" "$work/system"
finish() {
  if [ -n "${app_pid:-}" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  app_pid=""
  umount "$work/system" 2>/dev/null || true
  for _ in 1 2 3; do
    mountpoint -q "$downloads" || break
    umount "$downloads" 2>/dev/null || umount -l "$downloads" 2>/dev/null || true
  done
  e2e_cleanup
}
trap finish EXIT
if ! truncate -s 256M "$image" || ! mkfs.ext4 -q -F "$image" >/dev/null 2>&1 \
  || ! mount -o loop "$image" "$downloads" 2>/dev/null; then
  echo "skipped: this machine does not mount a loop disk"
  exit 77
fi
mount --bind "$work/top" "$work/system" && mount --make-private "$work/system" \
  || fail "cannot bind the download folder's parent"
nothing_on_system() {
  [ -z "$(ls -A "$system")" ] || fail "written onto the system disk under the mount point: $(ls -A "$system")"
}

# Short recordings (110 s of every 120 s) that download at 32 times real time.
segment=120; gap=10
addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Fetch\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-2D\"
          channels=\"2\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
    <Records segment=\"$segment\" gap=\"$gap\" days=\"400\" emptyDays=\"2\" downloadSpeed=\"32\"/>
  </Device>"
e2e_set_config Storage RemoteRecordPath "$downloads"
e2e_set_config Storage Record 2
download_tip="$(tr_key PlayBack.Download)"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

# whole_files: the whole MP4 files in the download folder, one a line.
whole_files() { find "$downloads" -maxdepth 1 -type f -name '*.mp4' ! -name '*.part.*' | sort; }
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null; }
# new_whole <before>: a whole file not in before that FFmpeg reads with the recording's length;
# sets file.
new_whole() {
  file="$(comm -13 <(echo "$1") <(whole_files) | head -n 1)"
  [ -n "$file" ] || return 1
  local d
  d="$(duration_of "$file")"
  [ -n "$d" ] && [ "$d" != "N/A" ] \
    && python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) >= float(sys.argv[2]) - 1 else 1)' "$d" $((segment - gap))
}
# download_row <n>: clicks the download button of result row n (from 0).
download_row() {
  local x y
  WX=$main_x; WY=$main_y
  if ! shown CSeachResultsDialog; then
    click 164 746
    wait_window CSeachResultsDialog
  fi
  dump results
  read -r x y <<<"$(ui tipbutton "$dump" CSeachResultsDialog "$download_tip" "$1")" \
    || fail "no download button in result row $(($1 + 1))"
  xdotool mousemove "$x" "$y" click 1
}
# row_status: the status text of the first download row that shows one, as it reads.
row_status() {
  dump probe
  python3 - "$dump" <<'PY'
import json, sys
for window in json.load(open(sys.argv[1]))["windows"]:
    if window["class"] != "CDownloadDialog":
        continue
    for w in window["widgets"]:
        if w.get("name") == "lblStatus" and w["visible"]["w"] > 0 and w.get("text"):
            print(w["text"].replace("\u200b", ""))  # the breaks the label may wrap at
            sys.exit(0)
sys.exit(1)
PY
}

e2e_start_sim
step "start the client"
e2e_start_client
step "log in"
e2e_login
main_x=$WX; main_y=$WY

step "open the playback page from its home tile"
shot "$work/page0.ppm" 0 30 210 300
click 141 383
wait_for 30 "the playback page" region_changed "$work/page0.ppm" 0 30 210 300
wait_for 30 "the page to settle" settled 0 30 210 300
# The device panel: expand the tree and tick the first channel.
tree_x=23; tree_root_y=161; tree_row=18
click $tree_x $tree_root_y
wait_for 20 "the device row" region_changed "$work/page0.ppm" 0 30 210 300
shot "$work/tree1.ppm" 0 150 210 100
click $((tree_x + 14)) $((tree_root_y + tree_row))
wait_for 20 "the channel rows" region_changed "$work/tree1.ppm" 0 150 210 100
shot "$work/tree2.ppm" 0 150 210 100
click 84 $((tree_root_y + 2 * tree_row))
wait_for 20 "the tick of channel 1" region_changed "$work/tree2.ppm" 0 150 210 100
step "search yesterday"
e2e_playback_yesterday
e2e_playback_search

step "download the first recording with the disk in place"
before="$(whole_files)"
download_row 0
wait_window CDownloadDialog
wait_for 180 "the first download to end in a whole file on the disk" new_whole "$before"
first="$file"
step "downloaded $first ($(duration_of "$first") s)"
nothing_on_system

step "the download disk goes away"
umount -l "$downloads"
mountpoint -q "$downloads" && fail "the download folder is still a mount point"
[ -z "$(ls -A "$downloads")" ] || fail "the mount point is not empty: $(ls -A "$downloads")"

step "download the second recording while the disk is away"
download_row 1
folder_words="$(tr_key "PlayBack.Waiting: the disk of the download folder %1 is not there (an empty folder is in its place); the download starts once the disk is back.")"
folder_words="${folder_words//%1/$downloads}"
waits_for_disk() { local s; s="$(row_status)" && [ "$s" = "$folder_words" ]; }
# For a while nothing comes under the mount point, and the row says that it waits for its disk.
said=""
watch_until=$((SECONDS + 20))
while [ "$SECONDS" -lt "$watch_until" ]; do
  [ -z "$(ls -A "$downloads")" ] || fail "written under the empty mount point: $(ls -A "$downloads")"
  [ -n "$said" ] || { waits_for_disk && said=1; } || true
  sleep 1
done
[ -n "$said" ] || fail "the download row does not say that it waits for its disk: $(row_status || true)"
waits_for_disk || fail "the row no longer says that it waits for its disk: $(row_status || true)"
nothing_on_system

step "the disk is mounted back"
mount -o loop "$image" "$downloads" || fail "the disk cannot be mounted back"
before="$(whole_files)"
[ "$(echo "$before" | grep -c .)" -eq 1 ] || fail "the disk does not hold the first download alone: $before"
wait_for 180 "the second download to start by itself and end in a whole file on the disk" new_whole "$before"
step "downloaded $file ($(duration_of "$file") s)"
[ "$(whole_files | grep -c .)" -eq 2 ] || fail "the disk holds $(whole_files | grep -c .) whole files, not 2"
# One file for the record: no part file left beside it.
[ -z "$(find "$downloads" -maxdepth 1 -name '*.part.*' -print)" ] || fail "a part file is left: $(find "$downloads" -name '*.part.*')"
nothing_on_system
step "passed"
