#!/usr/bin/env bash
# Keys typed during a directory scan in a real terminal: only Esc ends the scan, and
# the keys typed beside it act once it is over. The keys go in at once behind the drive
# letter's Enter, so they wait when the scan begins: of Z:, the host's root, for Esc,
# and of D:, a small tree of the test's own, for a scan that must go to its end.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"
touch "$dir/a.txt"
mkdir -p "$dir/tree/one/two" "$dir/tree/three"
drives="GOBY_DRIVES='C=$dir;D=$dir/tree;Z=/'"

hint="Arrows-highlight  <Return>-mark  <F9> Execute"
# Ctrl-F4 for drive $1, with more keys behind the Enter.
scan_then() {
    local drive=$1; shift
    send C-F4
    wait_for "Current disk structure=C:"
    "${TMUX_CMD[@]}" send-keys BSpace BSpace "$drive" Enter "$@"
}
# The tree browser's second line: empty when the structure holds the root alone.
browser_line_2() {
    send F4
    wait_for "$1:\\"
    local line
    line=$(row 4)
    send Escape
    wait_gone "$1:\\"
    echo "$line"
}

# F7 then Esc: the Esc ends the scan after the root, and F7 shows the marks after it.
start_program "$dir" "env $drives $goby"
wait_for "$hint"
scan_then z F7 Escape
wait_for "Files included for ZIPPING:"
send x
wait_for "$hint"
browser_line_2 Z | grep -q 'Z:\\[A-Z]' && fail "the Esc did not end the scan"
quit_goby

# F7 alone ends nothing: the whole tree is scanned, then the marks are shown.
new_server
start_program "$dir" "env $drives $goby"
wait_for "$hint"
scan_then d F7
wait_for "Files included for ZIPPING:"
send x
wait_for "$hint"
[ "$(browser_line_2 D | grep -o 'D:\\[A-Z\\]*')" = 'D:\ONE\' ] ||
    fail "a key that is not Esc ended the scan"
send F4 End
wait_for "D:\\THREE\\"
send Escape
quit_goby
echo PASS
