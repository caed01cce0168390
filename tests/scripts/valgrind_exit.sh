#!/usr/bin/env bash
# The real program under valgrind on its own X server, as a user runs it: start, copy, about
# box, exit. Fails on any invalid read, write or free, and on an exit status other than 0.
#   valgrind_exit.sh PROGRAM          (run inside tools/xsession)
set -uo pipefail
program=$1
work=$(mktemp -d /tmp/vistrall-vg.XXXXXX)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$work/valgrind.log" ] && tail -n 60 "$work/valgrind.log" >&2; exit 1; }

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 | grep -q .; }
clipboard_has_image() { xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$'; }

valgrind --log-file="$work/valgrind.log" --num-callers=30 "$program" &
pid=$!

wait_for 180 visible_window '^Vistrall - ' || fail "the viewfinder never came on the screen"
win=$(xdotool search --onlyvisible --name '^Vistrall - ' | head -n1)
# The menu bar's items lie at fixed offsets from the window's client origin: S, Cop, Des, O, P.
# Placed once the window manager has framed it: the same place twice, a second apart.
origin() { xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print "X=" x " Y=" y}'; }
stable() {
  local a b
  a=$(origin) || return 1
  sleep 1
  b=$(origin) || return 1
  [ "$a" = "$b" ]
}
wait_for 120 stable || fail "the viewfinder did not settle"
eval "$(origin)"
click() { xdotool mousemove "$((X + $1))" "$((Y + 8))" click 1; }
# Clicks at $1 until the condition in the remaining arguments holds (the program under valgrind
# may still be busy when the first click comes).
click_until() {
  local x=$1; shift
  local end=$((SECONDS + 180))
  while [ "$SECONDS" -lt "$end" ]; do
    click "$x"
    wait_for 20 "$@" && return 0
  done
  return 1
}

click_until 41 clipboard_has_image || fail "the copy put no image on the clipboard"
click_until 128 visible_window '^Parlant de' || fail "the about box did not open"
about=$(xdotool search --onlyvisible --name '^Parlant de' | head -n1)
xdotool windowactivate --sync "$about" key Escape 2>/dev/null || xdotool key Escape
wait_for 120 bash -c "! xdotool search --onlyvisible --name '^Parlant de' | grep -q ." \
  || fail "the about box did not close"

click 13
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"
if grep -E 'Invalid (read|write|free)|Mismatched free' "$work/valgrind.log"; then
  fail "valgrind found invalid accesses"
fi
grep -q 'ERROR SUMMARY' "$work/valgrind.log" || fail "valgrind wrote no summary"
echo "PASS: start, copy, about box and exit under valgrind, status 0, no invalid access"
