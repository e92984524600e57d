#!/usr/bin/env bash
# A signal, a crash included, ends GOBY with the terminal put back as it was. Only the
# GOBY the test started is signalled: another one from the same build goes on running.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
other_server=(tmux -L "goby-e2e-other-$$-$RANDOM" -f /dev/null)
remove_on_exit "$dir"
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; "${other_server[@]}" kill-server 2>/dev/null
      rm -rf "${TEMPORARIES[@]}"' EXIT

# The user's own GOBY, started the same way from the same build.
"${other_server[@]}" new-session -d -x 80 -y 25 -c "$dir" "env TERM=tmux-256color $goby"
other_pane=$("${other_server[@]}" display-message -p '#{pane_pid}')

for signal in TERM HUP INT SEGV; do
    "${TMUX_CMD[@]}" kill-server 2>/dev/null
    new_server
    : > "$STATUS_FILE"
    start_program "$dir" "$goby"
    wait_for "<F1>  Help Menu"
    cursor_is 0 || fail "the parked cursor is not hidden"
    kill -"$signal" "$(program_pid)" || fail "could not signal the GOBY started here"
    wait_for_exit
    terminal_is_sane || fail "terminal modes not restored after SIG$signal"
    cursor_is 1 || fail "the cursor is left hidden after SIG$signal"
    screen | grep -q "Help Menu" && fail "the full screen was left on the terminal after SIG$signal"
    running "$other_pane" || fail "SIG$signal reached the other GOBY"
done
"${other_server[@]}" capture-pane -p | grep -q "Help Menu" || fail "the other GOBY lost its screen"
echo PASS
