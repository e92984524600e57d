#!/usr/bin/env bash
# The terminal's cursor is hidden wherever GOBY parks it and shown only where a line is
# edited: in the F4 tree browser, over its moves and pages, and while a message box
# holds the screen ("No zip file specified!!" for its two seconds).
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"
mkdir -p "$dir/alpha" "$dir/beta"
touch "$dir/a.txt"

start_program "$dir" "$goby"
wait_for "Arrows-highlight  <Return>-mark  <F9> Execute"
cursor_is 0 || fail "the cursor shows on the main screen"

send F4
wait_for "C:\\BETA\\"
cursor_is 0 || fail "the cursor shows in the tree browser"
send Down
cursor_is 0 || fail "the cursor shows after Down in the tree browser"
send End
cursor_is 0 || fail "the cursor shows after End in the tree browser"
send Escape
wait_gone "C:\\BETA\\"

# Read while the message is still up: once it goes the cursor is parked anyway.
send C-F2
wait_for "No zip file specified!!"
sleep 0.3
beside=$("${TMUX_CMD[@]}" display-message -p '#{cursor_flag}')
screen | grep -qF "No zip file specified!!" || fail "the message went before the cursor was read"
[ "$beside" = 0 ] || fail "the cursor shows beside the message"
wait_gone "No zip file specified!!"
cursor_is 0 || fail "the cursor shows after the message"

# Where a line is edited the cursor shows, so the checks above can see it.
send F10
wait_for "ZIP file name:"
cursor_is 1 || fail "the cursor is hidden while the archive name is edited"
send Escape
wait_gone "ZIP file name:"
cursor_is 0 || fail "the cursor shows after the edit"

quit_goby
echo PASS
