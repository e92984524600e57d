#!/usr/bin/env bash
# Without a UTF-8 locale the frames come from the terminal's line set and nothing
# but ASCII reaches the terminal.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"
touch "$dir/caf$(printf '\xc3\xa9').txt"   # a host name that is not ASCII

start_program "$dir" "LANG=C LC_ALL=C" "$goby"
wait_for "Arrows-highlight"
screen | LC_ALL=C grep -q $'[\x80-\xff]' && fail "bytes beyond ASCII on the screen"
# tmux keeps line-set cells as their line-set letters: corners l k, lines q x.
[ "$(screen | sed -n 1p | cut -c1-3)" = "lqq" ] || fail "no line-set frame"
screen | grep -q "CAF_~1.TXT" || fail "the non-ASCII name is not shown by its DOS name"
quit_goby
echo PASS
