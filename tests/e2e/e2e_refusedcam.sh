#!/usr/bin/env bash
# A camera that refuses the login, over restarts, end to end: the real program under a virtual X
# display against the device simulator, driven only by mouse and keyboard events (xdotool). The
# camera (which locks the account after 5 failed logins) was given a new password while the
# program was closed, as a reboot with a new password does; the program keeps the old one. The
# first start sends it once: the camera counts 1 failed login and the live window showing the
# camera says the login was refused. Five more starts (closed through the title row and its
# question each time) send nothing: the count stays 1, the account is not locked, and each start's
# live window says the refusal again. 60 s after the last start the count is still 1 and the window
# still says it. The refusal is kept in the data folder as a fingerprint, never the password.
# Environment: LUMORA_DIST (run-time tree), E2E_SETUP (the administrator writer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/e2e_lib.sh"
e2e_enter_display "${BASH_SOURCE[0]}"

addr="$(random_loopback)"
e2e_make_tree "  <Device id=\"IPC-Refuse\" type=\"1\" sdk=\"0\" address=\"$addr\" port=\"$(free_port "$addr")\" mac=\"00-1A-2B-00-00-0C\"
          channels=\"2\" lockAfter=\"5\">
    <User name=\"admin\" password=\"demo1234\"/>
    <Resolution current=\"true\">640*360</Resolution>
  </Device>"
org="$dist/Organization"
dev_id="$(e2e_device_id)"
# The live page comes back at each start with the camera's first channel in its first window.
e2e_set_config Basic Init 2
e2e_set_config Basic RecoverPreview true
{
  echo '<?xml version="1.0" encoding="UTF-8" ?>'
  echo '<preview>'
  echo '    <monitor ScreenNumber="10" bProj="0" ProjName="">'
  echo "        <Wnd WndNo=\"0\" RealPlayType=\"1\" DevID=\"$dev_id\" ChannelNo=\"0\" PlayStatus=\"1\" ShowType=\"0\" NerverFocus=\"0\" />"
  echo '    </monitor>'
  echo '</preview>'
} >"$org/preview.xml"
chmod 600 "$org/preview.xml"
export LUMORA_WIDGET_DUMP="$work/dumps"
mkdir -p "$LUMORA_WIDGET_DUMP"

failed_logins() { sim_command failures IPC-Refuse admin | sed -n 's/.*failed=\([0-9]*\).*/\1/p'; }
refused_once() { [ "$(failed_logins)" = 1 ]; }
refused_text="$(tr_key "Tip.Login refused: wrong user name or password.")"
[ -n "$refused_text" ] || fail "no words for a refused login in the language file"
says_refused() { dump probe && [ "$(widget text CVideoWidget - 0)" = "$refused_text" ]; }
still_once() {
  [ "$(failed_logins)" = 1 ] || fail "the camera counts $(failed_logins) failed logins after start $1"
  sim_command failures IPC-Refuse admin | grep -q "locked=0" || fail "the camera locked the account after start $1"
}

e2e_start_sim
sim_command password IPC-Refuse admin n3w-demo1234 >/dev/null

step "start 1: the stored password goes out once and is refused"
e2e_start_client
e2e_login
e2e_open_live_page
wait_for 60 "the camera to refuse the stored password" refused_once
wait_for 60 "the live window to say the login was refused" says_refused
still_once 1
[ -f "$org/RefusedLogins.json" ] || fail "the refusal is not kept in the data folder"
[ "$(stat -c %a "$org/RefusedLogins.json")" = 600 ] || fail "RefusedLogins.json is not 0600"
! grep -q "demo1234" "$org/RefusedLogins.json" || fail "RefusedLogins.json holds the password"

for start in 2 3 4 5 6; do
  e2e_close_client
  echo "run $((start - 1)) ended with status $app_status"
  step "start $start: nothing goes out, the live window says the refusal"
  e2e_start_client
  e2e_login
  wait_for 60 "the live window to say the login was refused" says_refused
  still_once $start
done

step "60 s after the last start: still one failed login, and the window says why it waits"
for _ in $(seq 60); do
  still_once 6
  sleep 1
done
says_refused || fail "the live window no longer says the login was refused"
e2e_close_client
echo "last run ended with status $app_status"
step "passed"
