#!/usr/bin/env bash
# File information and locating archives in a real terminal: Alt-F1 on a file shows
# its box; Alt-F2 lists the two archives of the structure and Enter sets the archive
# line of the header.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

printf 'hello' > "$dir/file.txt"
mkdir -p "$dir/arch"
printf 'PK' > "$dir/arch/one.zip"
printf 'PK' > "$dir/arch/two.zip"

start_program "$dir" "$goby"
wait_for "Arrows-highlight  <Return>-mark  <F9> Execute"
wait_for "FILE.TXT"

send M-F1
wait_for "Info on C:\\FILE.TXT"
row 13 | grep -q "║ Name: FILE.TXT " || fail "the name is not at column 12"
row 14 | grep -q "║ Size: 5 bytes " || fail "the size is not at column 12"
row 15 | grep -qE "║ Date: [0-9]{1,2}/[0-9]{1,2}/[0-9]{4}   [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2} " ||
    fail "no date and time at column 12"
row 17 | grep -qE "Memory available:[0-9]+ " || fail "no free memory"
row 18 | grep -q "Total bytes to ZIP = 0 bytes" || fail "no byte total"
row 19 | grep -q "Total files to ZIP = 0" || fail "no file total"
coloured_row 10 | grep -qE $'\e\\[(32|92)m╔' || fail "the info box is not green"
send x
wait_gone "Info on"
row 8 | grep -q "FILE.TXT" || fail "the file list did not come back"

send M-F2
wait_for "Files *.ZIP:"
row 5 | grep -q "║ C:\\\\ARCH\\\\ONE.ZIP " || fail "ONE.ZIP is not on line 1"
row 6 | grep -q "║ C:\\\\ARCH\\\\TWO.ZIP " || fail "TWO.ZIP is not on line 2"
send Down Enter
wait_gone "Files *.ZIP:"
wait_for "Make/Update ZIP file: C:\\ARCH\\TWO.ZIP"
row 5 | grep -q "Make/Update ZIP file: C:\\\\ARCH\\\\TWO.ZIP" || fail "the archive line is not on row 5"

quit_goby
echo PASS
