#!/usr/bin/env bash
# Without a UTF-8 locale the frames come from the terminal's line set and nothing
# but ASCII reaches the terminal.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; rm -rf "$dir" "$STATUS_FILE" "$XDG_STATE_HOME"' EXIT
touch "$dir/caf$(printf '\xc3\xa9').txt"   # a host name that is not ASCII

start_program "$dir" "LANG=C LC_ALL=C" "$goby"
wait_for "Arrows-highlight"
screen | LC_ALL=C grep -q $'[\x80-\xff]' && fail "bytes beyond ASCII on the screen"
# tmux keeps line-set cells as their line-set letters: corners l k, lines q x.
[ "$(screen | sed -n 1p | cut -c1-3)" = "lqq" ] || fail "no line-set frame"
screen | grep -q "CAF_~1.TXT" || fail "the non-ASCII name is not shown by its DOS name"
send Escape
wait_for "Do you wish to exit?"
send y
wait_for_exit
echo PASS
