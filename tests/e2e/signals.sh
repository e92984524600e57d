#!/usr/bin/env bash
# A signal, a crash included, ends GOBY with the terminal put back as it was.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; rm -rf "$dir" "$STATUS_FILE" "$XDG_STATE_HOME"' EXIT

for signal in TERM HUP INT SEGV; do
    "${TMUX_CMD[@]}" kill-server 2>/dev/null
    new_server
    : > "$STATUS_FILE"
    start_program "$dir" "$goby"
    wait_for "<F1>  Help Menu"
    pkill -"$signal" -f "^$goby\$" || fail "no goby process to signal"
    wait_for_exit
    terminal_is_sane || fail "terminal modes not restored after SIG$signal"
    screen | grep -q "Help Menu" && fail "the full screen was left on the terminal after SIG$signal"
done
echo PASS
