#!/usr/bin/env bash
# Ctrl-Z suspends GOBY as any terminal program: the shell gets its terminal back as
# it was, and after fg the screen is back exactly as it was left.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

start_shell "$dir"
"${TMUX_CMD[@]}" send-keys -l "stty -a > before.txt; $goby"
send Enter
wait_for "Arrows-highlight"
send Down
before=$(screen_with_colours)
pid=$(program_pid)
cursor_is 0 || fail "the parked cursor is not hidden"

send C-z
wait_for "Stopped"
[ "$(alternate_on)" = 0 ] || fail "the full screen is still up"
cursor_is 1 || fail "the shell got its terminal with the cursor hidden"
state=$(process_state "$pid")
[ "$state" = T ] || fail "GOBY did not stop (state $state)"
"${TMUX_CMD[@]}" send-keys -l "stty -a > during.txt"
send Enter
wait_for_file "$dir/during.txt"
[ "$(cat "$dir/before.txt")" = "$(cat "$dir/during.txt")" ] || fail "the shell did not get its terminal modes back"

"${TMUX_CMD[@]}" send-keys -l "fg"
send Enter
for _ in $(seq 50); do
    [ "$(screen_with_colours)" = "$before" ] && break
    sleep 0.1
done
[ "$(screen_with_colours)" = "$before" ] || fail "after fg the screen is not as it was"
cursor_is 0 || fail "after fg the parked cursor is not hidden"
send Up
screen_with_colours | sed -n 8p | grep -q $'\e\\[44m' || fail "keys do not reach GOBY after fg"

send Escape
wait_for "Do you wish to exit?"
send y
wait_for "shell>"
cursor_is 1 || fail "the cursor is left hidden at the end"
"${TMUX_CMD[@]}" send-keys -l "stty -a > after.txt"
send Enter
wait_for_file "$dir/after.txt"
[ "$(cat "$dir/before.txt")" = "$(cat "$dir/after.txt")" ] || fail "terminal modes not restored at the end"
echo PASS
