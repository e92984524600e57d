#!/usr/bin/env bash
# F4 in a real terminal: with structures on the tree browser over a real tree, a
# directory chosen with Down and Enter shown with the bar on row 1 of panel 1; with
# structures switched off (Alt-F4) the path typed at "New Path: ".
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

mkdir -p "$dir/alpha" "$dir/beta/deep" "$dir/old.dir"
touch "$dir/root.txt" "$dir/alpha/one.txt" "$dir/alpha/two.txt" "$dir/beta/three.txt"

start_program "$dir" "$goby"
wait_for "Arrows-highlight  <Return>-mark  <F9> Execute"
wait_for "Current path: C:\\"
send Right   # the bar to panel 2, so that F4's return to panel 1 shows

send F4
wait_for "C:\\BETA\\DEEP\\"
row 3 | grep -q "║ C:\\\\ " || fail "the root is not on line 1 of the browser"
row 4 | grep -q "║ C:\\\\ALPHA\\\\ " || fail "ALPHA is not on line 2"
row 5 | grep -q "║ C:\\\\BETA\\\\ " || fail "BETA is not on line 3"
screen | grep -q "OLD.DIR" && fail "a directory with an extension is listed"
coloured_row 2 | grep -qE $'\e\\[(33|93)m╔' || fail "the browser box is not yellow"
coloured_row 3 | grep -qF $'\e[97m\e[44m' || fail "no white-on-blue bar on line 1"

send Down Enter
wait_for "Current path: C:\\ALPHA\\"
wait_for "Files found:  2"
row 8 | grep -q "│    ONE.TXT" || fail "ONE.TXT is not on row 1 of panel 1"
row 9 | grep -q "│    TWO.TXT" || fail "TWO.TXT is not on row 2 of panel 1"
screen | grep -q "ROOT.TXT" && fail "the old directory's files are still shown"
coloured_row 8 | grep -qE $'^\e\\[94m│\e\\[(33|93)m\e\\[44m    ONE\\.TXT {13}\e\\[94m\e\\[40m│' ||
    fail "the bar is not on row 1 of panel 1"
screen | grep -q "C:\\\\BETA\\\\DEEP" && fail "the browser was not taken away"

send M-F4
wait_for "Directory structure inactive."
wait_for "Arrows-highlight  <Return>-mark  <F9> Execute"
send F4
wait_for "New Path: "
"${TMUX_CMD[@]}" send-keys -l 'c:\beta'
send Enter
wait_for "Current path: C:\\BETA\\"
wait_for "Files found:  1"
row 8 | grep -q "│    THREE.TXT" || fail "THREE.TXT is not shown"

send F4
wait_for "New Path: "
"${TMUX_CMD[@]}" send-keys -l 'c:\nowhere'
send Enter
wait_for "Path C:\\NOWHERE not found!!"
wait_for "Current path: C:\\BETA\\"
sleep 1.8
screen | grep -q "not found!!" && fail "the message stayed"
row 8 | grep -q "│    THREE.TXT" || fail "the list changed after a path not found"

quit_goby
echo PASS
