#!/usr/bin/env bash
# The system's end during Switch user in the real program under a virtual X display, driven only by
# mouse and keyboard events sent from outside (xdotool): the operator opens the user menu, chooses
# "Switch user" and answers OK with Return; SIGTERM or SIGHUP follows 0, 1, 5, 10 or 50 ms after the
# key. Each time the program ends with status 0 and says on standard error that the system ended it,
# no second instance of the program runs and no login window comes up, unless the signal came only
# after the program had let its new instance go (it says so first: the switch was done by then, and
# the new instance's login window comes up); at least one round of each signal must reach the
# program before that. A last round without a signal: the new instance's login window comes up, and
# SIGTERM ends it.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

e2e_make_tree ""
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

instances() { pgrep -f -- "$dist/bin/lumora" | grep -c . || true; }
no_instance() { [ "$(instances)" = 0 ]; }
login_shown() { find_window 600 900 350 600; }
# The user menu's "Switch user" and the question's OK; returns when the key was sent.
switch_user() {
  local ux uy
  wait_for 30 "the title row's user button" at FatherTabWidget titleUser painted
  read -r ux uy < <(ui find "$dump" FatherTabWidget titleUser painted)
  xdotool mousemove "$ux" "$uy" click 1
  wait_window QMenu
  click_entry "$(tr_key "Main.Switch User")"
  wait_window CInformation
  [ "$(ui text "$dump" CInformation labtext)" = "$(tr_key "Main.Are you sure to switch user now?")" ] ||
    fail "the switch question reads: $(ui text "$dump" CInformation labtext)"
  xdotool key Return
}

# came_late <signal>: the log says the new instance was let go before the signal was said.
came_late() {
  awk -v said="the system ended the program (SIG$1)" '
    /^switch user: the new instance was let go/ { gone = 1 }
    index($0, said) == 1 { exit !gone }
    END { if (!gone) exit 1 }' "$work/lumora.log"
}
for sig in TERM HUP; do
  in_time=0
  for ms in 0 1 5 10 50; do
    step "SIG$sig $ms ms after the OK to Switch user"
    : >"$work/lumora.log"
    e2e_start_client
    e2e_login
    switch_user
    [ "$ms" = 0 ] || sleep "0.0$(printf '%02d' "$ms")"
    kill -s "$sig" "$app_pid"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" = 0 ] || fail "SIG$sig $ms ms after the OK: the program ended with status $status, not 0"
    grep -q "the system ended the program (SIG$sig)" "$work/lumora.log" ||
      fail "SIG$sig $ms ms after the OK: the program did not say that the system ended it"
    if came_late "$sig"; then
      # The switch was done before the signal: the new instance runs, as without a signal.
      step "SIG$sig came after the new instance was let go"
      wait_for 60 "the new instance's login window" login_shown
      e2e_adopt_restarted
      kill -TERM "$app_pid"
      wait_for 30 "the new instance's end" no_instance
      app_pid=""
      continue
    fi
    in_time=$((in_time + 1))
    # A new instance started held ends at its gate as the old one ends.
    poll_for 10 no_instance || fail "SIG$sig $ms ms after the OK: a new instance of the program runs"
    ! login_shown || fail "SIG$sig $ms ms after the OK: a login window came up"
    [ "$(grep -c "^logic layer started" "$work/lumora.log")" = 1 ] ||
      fail "SIG$sig $ms ms after the OK: a second instance started: $(grep "^logic layer started" "$work/lumora.log")"
  done
  [ "$in_time" -ge 1 ] || fail "no SIG$sig reached the program before it let its new instance go"
done

step "no signal: the new instance's login window comes up"
: >"$work/lumora.log"
e2e_start_client
e2e_login
switch_user
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || fail "Switch user ended the program with status $status, not 0"
wait_for 60 "the new instance's login window" login_shown
e2e_adopt_restarted
kill -TERM "$app_pid"
wait_for 30 "the new instance's end" no_instance
app_pid=""
step "done"
