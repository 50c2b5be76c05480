#!/usr/bin/env bash
# A record disk whose mark is lost, copied and cloned, end to end: the real program under a virtual
# X display against the device simulator, driven only by mouse and keyboard events (xdotool).
# The record folder of the live window and of the backup program is the mount point of a loop ext4
# disk A; both record onto it in files of one minute. Then, one after the other:
#   1. the mark `.lumora-folder` is removed (as a hidden-file cleaner does);
#   2. A's files are copied without hidden files (`cp -r A/*`) onto disk B, mounted in A's place;
#   3. a block copy of A is mounted in B's place;
#   4. A is mounted back.
# At each step the local search lists every row whose file is in the folder and none other, with no
# message; no row leaves the index; both programs record onto the disk there; the operation log
# says nothing of a disk not there (or says it back); nothing is written into the mount point on
# the system disk. The files both programs were writing when B took A's place close onto A while B
# is there: B's short copies of them are left byte for byte, and once A is back each recording
# file on it has exactly one row, those files too (entered with the size written on A).
# Needs root for the mounts: skipped with words (exit 77) without it or when the machine refuses a
# loop disk.
# Environment: LUMORA_DIST, E2E_SETUP.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
disk_need_root
e2e_enter_display "${BASH_SOURCE[0]}"

# The record folder's parent is bound (alone, without the mounts under it) at $work/system: there
# the record folder shows what lies on the system disk under whatever is mounted.
records="$work/top/records"
system="$work/system/records"
image_a="$work/diskA.img"
image_b="$work/diskB.img"
image_c="$work/diskC.img"
mkdir -p "$records" "$work/system" "$work/copy"
finish() {
  umount "$work/copy" 2>/dev/null || true
  umount "$work/system" 2>/dev/null || true
  disk_finish
}
trap finish EXIT

if ! disk_make "$image_a" || ! disk_make "$image_b" || ! mount -o loop "$image_a" "$records" 2>/dev/null; then
  echo "skipped: this machine does not mount a loop disk"
  exit 77
fi
mount --bind "$work/top" "$work/system" && mount --make-private "$work/system" ||
  fail "cannot bind the record folder's parent"
# image_free <image>: no loop device holds it (the files left open on it are closed).
image_free() { [ -z "$(losetup -j "$1" 2>/dev/null)" ]; }
nothing_on_system() {
  [ -z "$(ls -A "$system")" ] || fail "written onto the system disk under the mount point: $(ls -A "$system")"
}

disk_configure IPC-Mark
disk_record_both IPC-Mark
nothing_on_system
step "the local search lists them"
disk_open_local_search IPC-Mark

# search_lists_present: both record types list every row whose file is in the record folder now,
# and no more (rows whose files are elsewhere are hidden).
search_lists_present() {
  local before after listed type i
  read -r -a before <<<"$(rows_by_program present)"
  i=0
  for type in "$manual" "$timed"; do
    e2e_local_search "$type" "${before[$i]}"
    listed="$(listed_rows)"
    # Rows may have come in since (a file closed): the bound is read after the listing.
    read -r -a after <<<"$(rows_by_program present)"
    [ "$listed" -le "${after[$i]}" ] ||
      fail "$type: $listed rows listed, only ${after[$i]} with their file in the folder"
    step "$type: $listed rows listed, ${before[$i]} with their file here ($(index_rows) in the index)"
    click_widget CSeachResultsDialog close
    wait_gone CSeachResultsDialog
    i=$((i + 1))
  done
}
# No row leaves the index.
kept=0
none_deleted() {
  local n
  n="$(index_rows)"
  [ "$n" -ge "$kept" ] || fail "rows were deleted: $n of $kept left"
  kept=$n
}
# step_began: marks the start of a step for the checks below.
step_began() {
  ls -A "$records" >"$work/step.files"
  touch "$work/step.mark"
  log_lines="$(op_log | wc -l)"
}
# Files started since the step began: written to since, and not there then (by name: files still
# being written are newer too).
new_files() {
  find "$records" -maxdepth 1 -type f -newer "$work/step.mark" ! -name .lumora-folder -printf '%f\n' |
    grep -vxF -f "$work/step.files" || true
}
# Both programs' next files, within their minute, on the disk now at the record folder: the live
# window's manual records (.h264) and the backup program's (.avi).
both_new() { new_files | grep -q '\.h264$' && new_files | grep -q '\.avi$'; }
records_on() {
  wait_for 180 "new recordings of both programs on $1" both_new
  step "recording goes on onto $1: $(new_files | tr '\n' ' ')"
}
# words_true: what the operation log said of the record folder since the step began ends with the
# recording going on (a disk swapped by hand may be away for a moment), never with it waiting.
words_true() {
  local said
  said="$(op_log | tail -n +"$((log_lines + 1))" | grep -F -e "disk of $records" -e "disk now at $records" || true)"
  [ -n "$said" ] && step "the operation log said: $said"
  if [ -n "$said" ] && ! tail -n 1 <<<"$said" | grep -qF "goes on"; then
    fail "the operation log says recording waits while the disk is there: $(tail -n 1 <<<"$said")"
  fi
  says "is not there now" && fail "the window says a disk is not there"
  return 0
}
# open_here: names of the files open (by any program) in the record folder on the disk there now
# (find says so of processes that ended while it looked).
open_here() {
  { find /proc/[0-9]*/fd -lname "$records/*" -printf '%l\n' 2>/dev/null || true; } | sed 's|.*/||' | sort -u
}
spanning_open() { open_here >"$work/spanning" && grep -q '\.h264$' "$work/spanning" && grep -q '\.avi$' "$work/spanning"; }
# files_once [name...]: each file in the record folder not open now has exactly one row, and so
# have the files named, with the size of the file there (the index counts KiB); the faults are written to $work/once.
files_once() {
  open_here >"$work/open"
  python3 - "$data/StoryageInfo.db" "$records" "$work/open" "$@" >"$work/once" <<'PY'
import os, sqlite3, sys
db_path, folder, open_list, named = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
busy = set(open(open_list).read().split())
try:
    db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True, timeout=5)
    rows = {}
    for t in ("ManualRecord", "TimeRecord"):
        for path, size in db.execute("SELECT filePath, filesize FROM %s WHERE filePath LIKE ?" % t, (folder + "/%",)):
            rows.setdefault(os.path.basename(path), []).append(size)
except sqlite3.Error as e:
    print("the index cannot be read: %s" % e)
    sys.exit(1)
here = [n for n in os.listdir(folder) if not n.startswith(".") and os.path.isfile(os.path.join(folder, n))]
bad = False
for n in sorted(set(n for n in here if n not in busy) | set(named)):
    sizes = rows.get(n, [])
    if len(sizes) != 1:
        print("%s: %d rows" % (n, len(sizes)))
        bad = True
for n in named:
    p = os.path.join(folder, n)
    if not os.path.isfile(p):
        print("%s: not in the record folder" % n)
        bad = True
    elif len(rows.get(n, [])) == 1 and rows[n][0] != os.path.getsize(p) // 1024:
        print("%s: row of %d KiB, %d bytes written" % (n, rows[n][0], os.path.getsize(p)))
        bad = True
sys.exit(1 if bad else 0)
PY
}
each_file_once() {
  poll_for 90 files_once "$@" || fail "not one row per recording file on $where: $(tr '\n' ';' <"$work/once")"
  step "one row for each recording file on $where"
}
# swap_to <image>: the disk at the record folder unmounted (lazily: its open files are written on
# into it until the programs' next files) and the disk of that image mounted in its place at once.
swap_to() {
  umount -l "$records" || fail "cannot unmount the record disk"
  mount -o loop "$1" "$records" || fail "cannot mount $1"
}

none_deleted
search_lists_present
kept_a="$(rows_by_program present)"

step "1. the mark removed while both programs record"
step_began
rm "$records/.lumora-folder"
search_lists_present
mark_back() { [ -f "$records/.lumora-folder" ]; }
records_on "disk A"
wait_for 60 "the mark back on disk A" mark_back
none_deleted
words_true
nothing_on_system

step "2. a copy of A without hidden files on disk B, mounted in A's place"
mount -o loop "$image_b" "$work/copy" || fail "cannot mount disk B for the copy"
cp -r "$records"/* "$work/copy/"
[ ! -e "$work/copy/.lumora-folder" ] || fail "the copy holds the mark"
(cd "$work/copy" && find . -maxdepth 1 -type f -printf '%f\0' | xargs -0 sha256sum --) >"$work/copy.sums"
umount "$work/copy"
step_began
# The files both programs write across the swap: they close onto A while B is there.
wait_for 30 "a file of each program open on disk A" spanning_open
swap_to "$image_b"
mapfile -t spanning <"$work/spanning"
step "written across the swap: ${spanning[*]}"
search_lists_present
records_on "disk B"
none_deleted
words_true
nothing_on_system
wait_for 180 "disk A's files closed" image_free "$image_a"
(cd "$records" && sha256sum --quiet -c "$work/copy.sums") >"$work/sums.out" 2>&1 ||
  fail "the copy's files on B were changed: $(tr '\n' ';' <"$work/sums.out")"
step "the copy's $(wc -l <"$work/copy.sums") files on B are as the copy made them"
where="disk B"
each_file_once

step "3. a block copy of A mounted in B's place"
cp --sparse=always "$image_a" "$image_c"
step_began
swap_to "$image_c"
search_lists_present
records_on "the copy of A"
none_deleted
words_true
nothing_on_system

step "4. A mounted back"
step_began
swap_to "$image_a"
search_lists_present
records_on "disk A"
none_deleted
words_true
nothing_on_system
where="disk A"
each_file_once "${spanning[@]}"
read -r now_c now_b <<<"$(rows_by_program present)"
read -r was_c was_b <<<"$kept_a"
[ "$now_c" -ge "$was_c" ] && [ "$now_b" -ge "$was_b" ] ||
  fail "rows with their file on A: $now_c $now_b, before the walk $kept_a"
step "rows with their file on A: $now_c $now_b, before the walk $kept_a"
step "passed"
