#!/usr/bin/env bash
# The file list in a real terminal: host files under their DOS names in name order,
# the bar, PgDn, marking with Enter and F2's label.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

cd "$dir" || exit 1
touch readme.md Zeta.TXT "a long name.txt" .bashrc makefile b.c
for i in $(seq -w 0 59); do echo "$i" > "f$i.dat"; done
mkdir subdir
cd - > /dev/null || exit 1

start_program "$dir" "$goby"
wait_for "ALONGN~1.TXT"
wait_for "Files found:  65"
row 8 | grep -q "│    ALONGN~1.TXT" || fail "first entry not on row 1 of panel 1"
row 9 | grep -q "│    B.C " || fail "B.C not second"
row 10 | grep -q "│    F00.DAT" || fail "F00.DAT not third"
row 24 | grep -q "F14.DAT.*F31.DAT.*F48.DAT" || fail "panels not filled column by column"
screen | grep -qE "BASHRC|SUBDIR" && fail "a dotfile or a directory is listed"

send Down
coloured_row 9 | grep -q $'\e\\[44m' || fail "the bar did not move to row 2"
coloured_row 8 | grep -q $'\e\\[44m' && fail "the bar stayed on row 1"

send Enter
wait_for "│»»  B.C"
coloured_row 10 | grep -q $'\e\\[44m' || fail "Enter did not move the bar down"

send NPage
wait_for "F49.DAT"
row 8 | grep -q "│    F49.DAT" || fail "PgDn did not start the page with entry 52"
screen | grep -q "ZETA.TXT" || fail "the last entry is not on the second page"
screen | grep -q "B.C " && fail "the first page is still shown"
send NPage
wait_for "│»»  B.C"

send F2
wait_for "<F2>   Sort by name"
row 8 | grep -q "│    MAKEFILE" || fail "the extension order does not start with MAKEFILE"
send F2
wait_for "<F2>   Sort by extension"
wait_for "│»»  B.C"

quit_goby
echo PASS
