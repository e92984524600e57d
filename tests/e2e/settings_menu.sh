#!/usr/bin/env bash
# The settings menu in a real terminal: F3 shows the ZIP settings in magenta frames
# with the white-on-blue bar, an option switched in place, F8 writes the record, and
# Esc brings back the main screen exactly as it was.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

start_program "$dir" "$goby"
wait_for "Make/Update ZIP file: None"
before=$(screen)

send F3
wait_for "Current ZIP settings:"
wait_for "Current ZIP file: None"
row 7 | grep -q "║ Create/Edit File comments: No" || fail "option 1 not on row 7"
row 7 | grep -q "Compression: Implode All" || fail "no compression on row 7"
row 19 | grep -q "Path to temp: Current" || fail "no temporary path on row 19"
row 23 | grep -q "<F10> Move highlight down" || fail "no key hint on row 23"
coloured_row 1 | grep -qE $'^\e\\[35m(\e\\[40m)?╔' || fail "frame not magenta"
coloured_row 3 | grep -qF $'\e[97m\e[44m' || fail "no white-on-blue bar on the archive row"

send F10
coloured_row 7 | grep -qF $'\e[97m\e[44mCreate/Edit File comments' || fail "F10 did not go to option 1"
send Down Down Down Down Down Down Down Down
coloured_row 15 | grep -qF $'\e[97m\e[44mStore pathnames: No' || fail "the bar is not on Store pathnames"
send Enter
wait_for "Store pathnames: Yes"
coloured_row 15 | grep -qF $'\e[97m\e[44mStore pathnames: Yes' || fail "the bar left the row"

send F8
wait_for "Config. file: Default=GOBY.CFG"
send Enter
wait_for_file "$dir/GOBY.CFG"
[ "$(stat -c %s "$dir/GOBY.CFG" 2>/dev/null)" = 186 ] || fail "GOBY.CFG is not one record of 186 bytes"
[ "$(od -An -tu1 -j8 -N1 "$dir/GOBY.CFG" | tr -d ' ')" = 1 ] || fail "Store pathnames not saved on"
screen | grep -q "Config. file:" && fail "the save prompt stayed"

send Escape
sleep 0.3
[ "$(screen)" = "$before" ] || fail "Esc did not bring the main screen back as it was"

quit_goby
echo PASS
