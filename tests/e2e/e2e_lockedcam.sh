#!/usr/bin/env bash
# Two cameras that stop letting the program in while it plays and records them, end to end: the
# real program under a virtual X display against the device simulator, driven only by mouse and
# keyboard events (xdotool). Both cameras play on the live page, restored at the start, and the
# operator records both windows.
# IPC-Locked keeps the stored password; another client locks its account and its session drops.
# The live window says the account is locked and names the time of the next try; nothing reaches
# the camera before that time, one try at it (still locked: a later time is named, the wait
# doubled) and the camera counts no failed login. Once the lock is lifted the next try logs in
# by itself: the window plays again and the recording goes on in a file that grows.
# IPC-Wrong is given a new password and drops: the program's one try is refused and the window
# says so; watched for longer than the locked camera's waits, nothing more reaches the camera.
# The operator's Modify with the new password logs it in: the window plays and the recording
# grows again, and the camera counted one refused login in all.
# Last, IPC-Locked's account is locked again and the program ends: the next start sends nothing,
# the window names the next try, a full wait after the start, and the try at that time logs in.
# The locked waits are those of LUMORA_LOGIN_TEST_LOCKED_SPACING_MS (seconds instead of minutes).
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr_locked="$(random_loopback)"
addr_wrong="$(random_loopback)"
port_wrong="$(free_port "$addr_wrong")"
e2e_make_tree "  <Device id=\"IPC-Wrong\" type=\"1\" sdk=\"0\" address=\"$addr_wrong\" port=\"$port_wrong\" mac=\"00-1A-2B-00-00-1B\"
          channels=\"2\" lockAfter=\"5\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>
  <Device id=\"IPC-Locked\" type=\"1\" sdk=\"0\" address=\"$addr_locked\" port=\"$(free_port "$addr_locked")\" mac=\"00-1A-2B-00-00-1A\"
          channels=\"2\" lockAfter=\"5\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
# The live page comes back at the start with IPC-Locked in its first window, IPC-Wrong in its second.
e2e_restore_live "$(e2e_device_id "$addr_locked")" "$(e2e_device_id "$addr_wrong")"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"
# Locked accounts are tried again first_wait seconds after the first answer, then every twice that.
first_wait=6
export LUMORA_LOGIN_TEST_LOCKED_SPACING_MS="$((first_wait * 1000)),$((2 * first_wait * 1000))"

# count <camera> failed|refused|locked: the simulator's count for the camera's admin account.
count() { sim_command failures "$1" admin | sed -n "s/.* $2=\([0-9]*\).*/\1/p"; }
# cell_words <cell>: the words over the live grid's window in that cell (empty: none), from a fresh dump.
cell_words() {
  dump words && python3 - "$dump" "$1" <<'PY'
import json, sys
path, cell = sys.argv[1], "quadrixCell" + sys.argv[2]
widgets = [w for window in json.load(open(path))["windows"] for w in window["widgets"]]
box = next((w["rect"] for w in widgets if w["name"] == cell and w["visible"]["w"] > 0), None)
if box is None:
    sys.exit(1)
for w in widgets:
    r = w["rect"]
    x, y = r["x"] + r["w"] // 2, r["y"] + r["h"] // 2
    if w["class"] == "CVideoWidget" and w["visible"]["w"] > 0 \
            and box["x"] <= x < box["x"] + box["w"] and box["y"] <= y < box["y"] + box["h"]:
        print(w.get("text", ""))
        sys.exit(0)
sys.exit(1)
PY
}
says() { [ "$(cell_words "$1")" = "$2" ]; }
# The recordings of a camera: its newest file, and whether that grows.
newest_of() { ls -t $(find "$dist" -path "$dist/bin" -prune -o -type f -name "*$1*" -newer "$2" -print) 2>/dev/null | head -n 1; }
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# grows <camera> <mark file>: its newest recording since the mark is larger than at the last look.
declare -A last_size
grows() {
  local f s
  f="$(newest_of "$1" "$2")"
  [ -n "$f" ] || return 1
  s="$(size_of "$f")"
  if [ "${last_size[$f]:-0}" -gt 0 ] && [ "$s" -gt "${last_size[$f]}" ]; then return 0; fi
  last_size[$f]=$s
  return 1
}
# still <camera> <mark file> <seconds>: no recording of the camera grows over that time.
still() {
  local f a
  f="$(newest_of "$1" "$2")"
  a="$(size_of "$f")"
  sleep "$3"
  [ "$(newest_of "$1" "$2")" = "$f" ] && [ "$(size_of "$f")" = "$a" ]
}

locked_text="$(tr_key "Tip.Login refused: the device has locked the account.")"
wrong_text="$(tr_key "Tip.Login refused: wrong user name or password.") $(tr_key "Tip.Log in or Modify to try again.")"
next_text="$(tr_key "Tip.The next try is at %1.") $(tr_key "Tip.Log in to try now.")"
[ -n "$locked_text" ] && [ -n "$wrong_text" ] && [ -n "$next_text" ] || fail "refusal words missing in the language file"
# next_try <words>: the time of day the words name for the next try, in seconds since midnight.
next_try() {
  local at
  at="$(python3 - "$1" "$locked_text" "$next_text" <<'PY'
import re, sys
words, locked, nxt = sys.argv[1:]
m = re.fullmatch(re.escape(locked + " " + nxt).replace(re.escape("%1"), r"(\d\d):(\d\d):(\d\d)"), words)
if not m:
    sys.exit(1)
print(int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)))
PY
)" || return 1
  echo "$at"
}
# quiet_until <time of day> <output> <command>: until that second, the command's output stays as
# given (each output is judged by the time read after it, so one seen before the second is early).
quiet_until() {
  local at=$1 before=$2 seen; shift 2
  until
    seen="$("$@")"
    [ "$(now_of_day)" -ge "$at" ]
  do
    [ "$seen" = "$before" ] || fail "the camera was asked before the named time $at (now $(now_of_day)): $before, then $seen"
    sleep 0.2
  done
}
# IPC-Locked's logins let in so far, and the logins it refused.
locked_logins() { grep -c "^devsim: IPC-Locked \[.*\] user admin logged in$" "$work/devsim.log" || true; }
asked_locked() { echo "$(locked_logins) $(count IPC-Locked refused)"; }
now_of_day() { echo $((10#$(date +%H) * 3600 + 10#$(date +%M) * 60 + 10#$(date +%S))); }
words_name_a_try() { next_try "$(cell_words 0)" >/dev/null; }

e2e_start_sim
step "start: both cameras play in the restored live page"
e2e_start_client
e2e_login
MX=$WX; MY=$WY
at_main() { WX=$MX; WY=$MY; WW=1024; WH=768; }
e2e_open_live_page
wait_for 90 "both windows to play" eval 'e2e_window_plays_quietly 0 && e2e_window_plays_quietly 1'

step "record both windows"
e2e_record_window 0
has_recording() { [ -n "$(newest_of "$@")" ]; }
wait_for 30 "a recording of IPC-Locked" has_recording IPC-Locked "$work/record.mark"
touch "$work/start.mark"
mv "$work/record.mark" "$work/locked.mark"
e2e_record_window 1
wait_for 30 "a recording of IPC-Wrong" has_recording IPC-Wrong "$work/record.mark"
mv "$work/record.mark" "$work/wrong.mark"
wait_for 30 "IPC-Locked's recording to grow" grows IPC-Locked "$work/locked.mark"
wait_for 30 "IPC-Wrong's recording to grow" grows IPC-Wrong "$work/wrong.mark"

# ---------------------------------------------------------------- a locked account
step "another client locks IPC-Locked's account and its session drops"
sim_command lock IPC-Locked admin on >/dev/null || fail "the simulator refused the lock"
sim_command drop IPC-Locked >/dev/null || fail "the simulator refused the drop"
wait_for 60 "the live window to say the account is locked and when the next try is" words_name_a_try
words="$(cell_words 0)"
step "the window says: $words"
refused="$(count IPC-Locked refused)"
[ "$refused" -ge 1 ] || fail "the window says locked, but the camera answered no login"
[ "$(count IPC-Locked failed)" = 0 ] || fail "the camera counts failed logins: $(sim_command failures IPC-Locked admin)"
try1="$(next_try "$words")"
asked="$(asked_locked)"
ahead=$((try1 - $(now_of_day)))
[ "$ahead" -ge 0 ] && [ "$ahead" -le "$first_wait" ] || fail "the next try is ${ahead} s away, not within ${first_wait} s"

step "nothing reaches the camera before the named time; one try at it"
quiet_until "$try1" "$asked" asked_locked
one_more() { [ "$(count IPC-Locked refused)" = $((refused + 1)) ]; }
wait_for 30 "the try at the named time" one_more
late=$(($(now_of_day) - try1))
# The retry thread looks every second; the check polls the simulator a few times a second.
[ "$late" -le 3 ] || fail "the try came $late s after the time the window named"
wait_for 30 "IPC-Locked's recording to stop growing" still IPC-Locked "$work/locked.mark" 1
next_named() { local t; t="$(next_try "$(cell_words 0)")" && [ "$t" -gt "$try1" ]; }
wait_for 30 "the window to name the following try" next_named
words="$(cell_words 0)"
step "the window says: $words"
try2="$(next_try "$words")"
[ $((try2 - try1)) -ge $((2 * first_wait - 1)) ] && [ $((try2 - try1)) -le $((2 * first_wait + 3)) ] \
  || fail "the wait did not double: tries named at $try1 and $try2"
refused=$((refused + 1))
[ "$(count IPC-Locked failed)" = 0 ] || fail "the camera counts failed logins: $(sim_command failures IPC-Locked admin)"

step "the lock is lifted: the next try logs in by itself, the window plays and the recording grows"
sim_command lock IPC-Locked admin off >/dev/null || fail "the simulator refused the unlock"
touch "$work/lifted.mark"
logins_before="$(locked_logins)"
quiet_until "$try2" "$logins_before $refused" asked_locked
logged_in() { [ "$(locked_logins)" -gt "$logins_before" ]; }
wait_for 30 "the login at the named time" logged_in
late=$(($(now_of_day) - try2))
[ "$late" -le 3 ] || fail "the login came $late s after the time the window named"
wait_for 60 "the first window to play again, nothing said over it" e2e_window_plays_quietly 0
wait_for 60 "IPC-Locked's recording to grow again" grows IPC-Locked "$work/lifted.mark"
[ "$(count IPC-Locked refused)" = "$refused" ] || fail "the camera refused more logins: $(sim_command failures IPC-Locked admin)"
[ "$(count IPC-Locked failed)" = 0 ] || fail "the camera counts failed logins: $(sim_command failures IPC-Locked admin)"

# ---------------------------------------------------------------- a wrong password
step "IPC-Wrong takes a new password and drops"
sim_command password IPC-Wrong admin n3w-demo1234 >/dev/null || fail "the simulator refused the password"
sim_command drop IPC-Wrong >/dev/null || fail "the simulator refused the drop"
wait_for 60 "the second window to say the login was refused" says 1 "$wrong_text"
[ "$(count IPC-Wrong refused)" = 1 ] || fail "IPC-Wrong refused $(count IPC-Wrong refused) logins, not 1"
wait_for 30 "IPC-Wrong's recording to stop growing" still IPC-Wrong "$work/wrong.mark" 2
step "watched for longer than a locked account's waits, nothing more reaches IPC-Wrong"
for _ in $(seq $((3 * first_wait))); do
  [ "$(count IPC-Wrong refused)" = 1 ] || fail "the program tried the wrong password again: $(sim_command failures IPC-Wrong admin)"
  sleep 1
done
says 1 "$wrong_text" || fail "the second window now says: $(cell_words 1)"

step "Modify on the Devices page with the new password"
e2e_new_tab Device
at_main
# wrong_row: the table row (from 0) that lists IPC-Wrong's address.
wrong_row() {
  local r
  dump probe || return 1
  for r in 0 1; do
    [ "$(ui cell "$dump" FatherTabWidget tableAll "$r" 2 2>/dev/null)" = "$addr_wrong" ] && { echo "$r"; return 0; }
  done
  return 1
}
has_wrong_row() { wrong_row >/dev/null; }
wait_for 60 "IPC-Wrong's row" has_wrong_row
read -r bx by bw bh < <(widget rect QPushButton btnModify "$(wrong_row)") || fail "no Modify button on IPC-Wrong's row"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
wait_window CDeviceAddDialog
[ "$(ui text "$dump" CDeviceAddDialog lineIPDomain)" = "$addr_wrong" ] || fail "Modify opened another device: $(ui text "$dump" CDeviceAddDialog lineIPDomain)"
touch "$work/modified.mark"
type_into CDeviceAddDialog linePassword n3w-demo1234
click_widget CDeviceAddDialog btnadd
wait_gone CDeviceAddDialog
at_main
click_tab "$(tr_key "Main.Live View") 1"
at_main
wait_for 60 "the second window to play again, nothing said over it" e2e_window_plays_quietly 1
wait_for 60 "IPC-Wrong's recording to grow again" grows IPC-Wrong "$work/modified.mark"
[ "$(count IPC-Wrong refused)" = 1 ] || fail "IPC-Wrong refused $(count IPC-Wrong refused) logins in all, not 1"
[ "$(count IPC-Locked refused)" = "$refused" ] || fail "IPC-Locked was asked again: $(sim_command failures IPC-Locked admin)"
wait_for 30 "IPC-Locked's recording still to grow" grows IPC-Locked "$work/lifted.mark"

# ---------------------------------------------------------------- a start while the account is locked
step "IPC-Locked's account is locked again and its session drops; then the program ends"
sim_command lock IPC-Locked admin on >/dev/null || fail "the simulator refused the lock"
sim_command drop IPC-Locked >/dev/null || fail "the simulator refused the drop"
wait_for 60 "the live window to say the account is locked" words_name_a_try
remembered() { grep -q '"lockedAnswers"' "$dist/Organization/RefusedLogins.json" 2>/dev/null; }
wait_for 30 "the refusal kept in the data folder" remembered
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
refused="$(count IPC-Locked refused)"

step "start again: nothing goes out at the start, the window names the next try and it logs in"
# Longer waits, so that the start is over before the try the window names.
restart_wait=25
export LUMORA_LOGIN_TEST_LOCKED_SPACING_MS="$((restart_wait * 1000)),$((2 * restart_wait * 1000))"
started=$(now_of_day)
e2e_start_client
e2e_login
MX=$WX; MY=$WY
e2e_open_live_page
wait_for 60 "the live window to say the account is locked and when the next try is" words_name_a_try
words="$(cell_words 0)"
step "the window says: $words"
try3="$(next_try "$words")"
[ "$try3" -ge $((started + restart_wait)) ] && [ "$try3" -le $((started + restart_wait + 30)) ] \
  || fail "the next try at $try3 is not a wait of $restart_wait s after the start at $started"
[ "$(count IPC-Locked refused)" = "$refused" ] || fail "the start sent the locked account's credentials"
sim_command lock IPC-Locked admin off >/dev/null || fail "the simulator refused the unlock"
logins_before="$(locked_logins)"
quiet_until "$try3" "$logins_before $refused" asked_locked
wait_for 30 "the login at the named time" logged_in
late=$(($(now_of_day) - try3))
[ "$late" -le 3 ] || fail "the login came $late s after the time the window named"
wait_for 60 "the first window to play again, nothing said over it" e2e_window_plays_quietly 0
[ "$(count IPC-Locked refused)" = "$refused" ] || fail "the camera refused more logins: $(sim_command failures IPC-Locked admin)"
step "passed"
