#!/usr/bin/env bash
# Widget-dump helpers of the end-to-end scripts: the running program lists its visible widgets on
# request (LUMORA_WIDGET_DUMP), and tests/e2e/uicheck.py finds widgets and entries in that list and
# checks how they look. Source after e2e_lib.sh, with LUMORA_WIDGET_DUMP exported before the client
# starts.

ui() { python3 "$here/uicheck.py" "$@"; }
# dump <name>: asks the running program for its visible widgets; the answer is $dump.
dump() {
  dump="$LUMORA_WIDGET_DUMP/$1.json"
  rm -f "$dump"
  echo "$1" >"$LUMORA_WIDGET_DUMP/request.tmp"
  mv "$LUMORA_WIDGET_DUMP/request.tmp" "$LUMORA_WIDGET_DUMP/request"
  wait_for 30 "the widget dump $1" test -s "$dump"
}
shown() { dump probe && ui geometry "$dump" "$1" >/dev/null; }
# wait_window <class>: until a window of that class is shown; sets WX WY WW WH.
wait_window() {
  wait_for 60 "the window $1" shown "$1"
  read -r WX WY WW WH < <(ui geometry "$dump" "$1")
}
gone() { dump probe && ! ui geometry "$dump" "$1" >/dev/null; }
wait_gone() { wait_for 30 "the window $1 to close" gone "$1"; }
# at <window class> <object name> [class]: the centre of a widget, from a fresh dump.
at() { dump probe && ui find "$dump" "$@" >/dev/null; }
click_widget() {
  local xy
  wait_for 30 "the widget $2 in $1" at "$@"
  xy="$(ui find "$dump" "$@")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
entry_shown() { dump probe && ui item "$dump" "$1" >/dev/null; }
click_entry() { # click_entry <menu text>
  local xy
  wait_for 30 "the menu entry $1" entry_shown "$1"
  xy="$(ui item "$dump" "$1")"
  xdotool mousemove ${xy% *} ${xy#* } click 1
}
