#!/usr/bin/env bash
# Walk: the client and the backup program recording on one small disk for half an hour. A tmpfs of
# WALK_DISK (2G), 1 GB kept free, overwriting on, files of 2 minutes; the real client under a
# virtual display records two live windows (MP4) of a simulated camera at WALK_KBPS (4000 kb/s,
# about 0.5 MB/s) and the real backup program a third channel; yesterday's recordings of both
# lie there first. Free space, every file and every removal are logged once a second; the report
# says the removals (program, file, age), the lowest free space against the minimum, each stream's
# longest pause, and any removal that passed over an older recording (exit 1 then, or when a
# stream stopped for over a minute).
# Run as root (it mounts the tmpfs), from a built tree:
#   LUMORA_DIST=build/dist E2E_SETUP=build/tests/e2e_setup bench/walks/shareddisk.sh
# Environment: WALK_MINUTES (30), WALK_OUT (the folder the logs and the report go to; default a
# fresh one under /tmp), WALK_DISK, WALK_KBPS.
set -euo pipefail
walks="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$walks/walk_lib.sh" shareddisk

minutes="${WALK_MINUTES:-30}"
out="$WALK_OUT"
mkdir -p "$out"
disk="$work/disk"
kelvo_pid=""
watch_pid=""
walk_end() {
  for pid in $watch_pid $app_pid $kelvo_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  app_pid=""
  umount "$disk" 2>/dev/null || true
}
trap 'walk_end; e2e_cleanup' EXIT

mkdir -p "$disk"
mount -t tmpfs -o "size=${WALK_DISK:-2G}" walkdisk "$disk" || fail "cannot mount a tmpfs (run as root)"
mkdir -p "$disk/client" "$disk/backup"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Walk\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-31\"
          channels=\"3\" mainSize=\"704x576\" subSize=\"704x576\" bitrateKbps=\"${WALK_KBPS:-4000}\">
    <User name=\"admin\" password=\"demo1234\"/>
  </Device>"
data="$dist/Organization"
for kv in HandleRecordPath="$disk/client" BackupRecordPath="$disk/backup" MiniLimitSpace=1 isCover=true Record=2 \
  HandlePackInterval=2 TimePackInterval=2; do
  e2e_set_config Storage "${kv%%=*}" "${kv#*=}"
done
device_id="$(walk_device_id "$data/data.xml")"
cat >"$data/backup.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?><BackupManager><Maininfo Name="" PacketTime="2" Cover="1" Reservetime="5" Linkpackettime="1"/><ChannelS><Channel DevID="$device_id" ChannelNo="2" Name="Channel2" channeltype="2"/></ChannelS></BackupManager>
XML
python3 - "$data/backupPeriod.xml" <<'PY'
import sys
weeks = "".join('<Week WeekNo="%d"><Period Status="2" StartTime="0" EndTime="86400" type="4"/></Week>' % d for d in range(7))
open(sys.argv[1], "w").write('<?xml version="1.0" encoding="UTF-8"?><BackupManager><Weeks>%s</Weeks></BackupManager>' % weeks)
PY

step "yesterday's recordings of both programs, a minute of pictures each, in the index"
ffmpeg -v error -f lavfi -i "testsrc2=size=704x576:rate=25" -t 60 -c:v libx264 -b:v "${WALK_KBPS:-4000}k" \
  -g 25 -pix_fmt yuv420p "$work/sample.mp4"
ffmpeg -v error -i "$work/sample.mp4" -c copy "$work/sample.avi"
python3 - "$data/StoryageInfo.db" "$disk" "$device_id" "$addr" "$work/sample.mp4" "$work/sample.avi" <<'PY'
import datetime, os, shutil, sqlite3, sys
db_path, disk, device, address, mp4, avi = sys.argv[1:]
db = sqlite3.connect(db_path)
for table in ("TimeRecord", "ManualRecord"):
    db.execute("CREATE TABLE IF NOT EXISTS %s (id INTEGER PRIMARY KEY AUTOINCREMENT,devID INTEGER NOT NULL, "
               "ip VARCHAR(256) NOT NULL,channelNo INTEGER NOT NULL, startTime INTEGER NOT NULL, endTime INTEGER "
               "NOT NULL, recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, fileDriver VARCHAR(256) NOT NULL,"
               "filePath VARCHAR(256) NOT NULL)" % table)
db.execute("CREATE TABLE IF NOT EXISTS RecordDisk (folder TEXT PRIMARY KEY, disk INTEGER NOT NULL)")
yesterday = datetime.datetime.combine(datetime.date.today() - datetime.timedelta(days=1), datetime.time(8, 0))
for i in range(8):
    start = yesterday + datetime.timedelta(minutes=2 * i)
    stamp = start.strftime("%Y%m%d_%H%M%S")
    t = int(start.timestamp())
    if i % 2 == 0:  # the client's, channel 1
        path = "%s/client/00_IPC-Walk_1_%s.mp4" % (disk, stamp)
        shutil.copyfile(mp4, path)
        db.execute("INSERT INTO ManualRecord (devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
                   "filePath) VALUES (?,?,?,?,?,?,?,?,?)", (device, address, 0, t, t + 60, 4,
                                                            os.path.getsize(path), "", path))
    else:  # the backup program's, channel 3
        path = "%s/backup/%s_IPC-Walk_3_%s_regular.avi" % (disk, device, stamp)
        shutil.copyfile(avi, path)
        db.execute("INSERT INTO TimeRecord (devID,ip,channelNo,startTime,endTime,recordType,filesize,fileDriver,"
                   "filePath) VALUES (?,?,?,?,?,?,?,?,?)", (device, address, 2, t, t + 60, 3,
                                                            os.path.getsize(path) // 1024, "", path))
    os.utime(path, (t + 60, t + 60))
for folder in ("client", "backup"):
    path = "%s/%s" % (disk, folder)
    db.execute("INSERT OR REPLACE INTO RecordDisk (folder, disk) VALUES (?, ?)", (path, os.stat(path).st_dev))
db.commit()
PY
ls -l "$disk/client" "$disk/backup" >"$out/yesterday.txt"

export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
e2e_start_sim

step "start the backup program"
"$dist/bin/Kelvo3" admin TimeRecord > >(stamped >"$out/kelvo.log") 2>&1 &
kelvo_pid=$!
wait_for 30 "the backup program to listen" grep -q "serving" "$out/kelvo.log"

step "start the client, two live windows recording"
QT_QPA_PLATFORM=xcb "$dist/bin/lumora" > >(stamped >>"$out/lumora.log") 2>&1 &
app_pid=$!
e2e_login
e2e_open_live_page
e2e_expand_device
double_click $tree_x $tree_first_channel_y
wait_for 90 "a coloured picture in cell 0" cell_colourful 0
double_click $tree_x $((tree_first_channel_y + tree_row))
wait_for 90 "a coloured picture in cell 1" cell_colourful 1
e2e_record_window 0
recording_files() { [ "$(find "$disk/client" -newer "$work/record.mark" -name '*.mp4' | wc -l)" -ge "$1" ]; }
wait_for 30 "the first recording" recording_files 1
e2e_record_window 1
wait_for 30 "the second recording" recording_files 2

step "watch the disk for $minutes minutes"
python3 "$walks/diskwatch.py" watch "$out/samples.jsonl" $((minutes * 60)) "$disk/client" "$disk/backup" &
watch_pid=$!
wait "$watch_pid" || true
watch_pid=""

step "close both programs and say what happened"
walk_end
# What the programs said, from their logs and the operation logs of the data folder.
python3 - "$data" >"$out/oplog.txt" <<'PY'
import glob, sqlite3, sys
for path in sorted(glob.glob(sys.argv[1] + "/*.db")):
    try:
        db = sqlite3.connect(path)
        for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type='table'"):
            for row in db.execute("SELECT * FROM \"%s\"" % table):
                text = " | ".join(str(v) for v in row)
                if "removed" in text or "stopped" in text or "kept" in text:
                    print("%s %s: %s" % (path.rsplit("/", 1)[-1], table, text))
    except sqlite3.Error as e:
        print("%s: %s" % (path, e))
PY
status=0
python3 "$walks/diskwatch.py" report "$out/samples.jsonl" $((1024 * 1024 * 1024)) "$out/oplog.txt" \
  "$out/kelvo.log" >"$out/report.txt" || status=$?
{
  echo "--- said about stops"
  grep -h -i "stopped" "$out/oplog.txt" "$out/kelvo.log" "$out/lumora.log" || echo "(none)"
} >>"$out/report.txt"
cat "$out/report.txt"
echo "logs in $out"
exit "$status"
