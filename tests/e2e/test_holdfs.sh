#!/usr/bin/env bash
# The held folder of the walks: a call made while it holds waits until it is let go, another
# folder answers meanwhile, and a hold lets go by itself after its limit.
# Needs root and /dev/fuse: skipped with words (exit 77) without them.
set -euo pipefail
holdfs="${HOLDFS:?the holdfs program}"
if [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ] || [ ! -x "$holdfs" ]; then
  echo "skipped: a FUSE folder needs root, /dev/fuse and holdfs"
  exit 77
fi
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -USR2 "$pid" 2>/dev/null || true
  fusermount3 -u "$work/mnt" 2>/dev/null || umount -l "$work/mnt" 2>/dev/null || true
  [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/back" "$work/mnt" "$work/other"
echo first > "$work/back/a.txt"
echo other > "$work/other/b.txt"

HOLDFS_LIMIT=6 "$holdfs" "$work/back" "$work/mnt" -f 2>"$work/holdfs.log" &
pid=$!
for _ in $(seq 100); do mountpoint -q "$work/mnt" && break; sleep 0.1; done
mountpoint -q "$work/mnt" || { echo "FAIL: the folder was not mounted"; cat "$work/holdfs.log"; exit 1; }
[ "$(cat "$work/mnt/a.txt")" = first ] || { echo "FAIL: the mirror does not read its file"; exit 1; }

fail() { echo "FAIL: $*"; cat "$work/holdfs.log"; exit 1; }
now_ms() { date +%s%3N; }

# A hold: a read waits, the other folder answers at once, the release lets the read finish.
kill -USR1 "$pid"
for _ in $(seq 100); do grep -q "holding every call" "$work/holdfs.log" && break; sleep 0.05; done
start=$(now_ms)
( cat "$work/mnt/a.txt" > "$work/read.out"; now_ms > "$work/read.end" ) &
reader=$!
[ "$(cat "$work/other/b.txt")" = other ] || fail "another folder did not answer during the hold"
for _ in $(seq 20); do
  kill -0 "$reader" 2>/dev/null || fail "the read did not wait for the held folder"
  sleep 0.05
done
kill -USR2 "$pid"
wait "$reader"
[ "$(cat "$work/read.out")" = first ] || fail "the held read did not finish with the file's content"
held=$(( $(cat "$work/read.end") - start ))
[ "$held" -ge 900 ] || fail "the read came back after $held ms, before the release"
grep -q "released after holding" "$work/holdfs.log" || fail "the release was not said"

# A hold nobody lets go ends by its limit.
rm -f "$work/read.end"
kill -USR1 "$pid"
for _ in $(seq 100); do [ "$(grep -c "holding every call" "$work/holdfs.log")" -ge 2 ] && break; sleep 0.05; done
start=$(now_ms)
echo written > "$work/mnt/c.txt"
took=$(( $(now_ms) - start ))
[ "$(cat "$work/back/c.txt")" = written ] || fail "the write after the limit did not reach the backing folder"
[ "$took" -ge 3000 ] || fail "the write was not held ($took ms)"
grep -q "ended by its limit" "$work/holdfs.log" || fail "the limit was not said"
echo "holdfs: held ${held} ms until let go, ${took} ms until its limit"
