#!/usr/bin/env bash
# Ctrl-Z suspends GOBY as any terminal program: the shell gets its terminal back as
# it was, and after fg the screen is back exactly as it was left.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; rm -rf "$dir" "$STATUS_FILE" "$XDG_STATE_HOME"' EXIT

# An interactive shell with job control, as the user has.
"${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -c "$dir" \
    "env -i PATH=/usr/bin:/bin HOME=$dir TERM=tmux-256color LC_ALL=C.UTF-8 PS1='shell> ' bash --norc --noprofile -i"
wait_for "shell>"
"${TMUX_CMD[@]}" send-keys -l "stty -a > before.txt; $goby"
send Enter
wait_for "Arrows-highlight"
send Down
before=$(screen_with_colours)
pid=$(program_pid)

send C-z
wait_for "Stopped"
[ "$("${TMUX_CMD[@]}" display-message -p '#{alternate_on}')" = 0 ] || fail "the full screen is still up"
state=$(cat "/proc/$pid/stat"); state=${state##*) }
[ "${state%% *}" = T ] || fail "GOBY did not stop (state ${state%% *})"
"${TMUX_CMD[@]}" send-keys -l "stty -a > during.txt"
send Enter
for _ in $(seq 50); do [ -s "$dir/during.txt" ] && break; sleep 0.1; done
[ "$(cat "$dir/before.txt")" = "$(cat "$dir/during.txt")" ] || fail "the shell did not get its terminal modes back"

"${TMUX_CMD[@]}" send-keys -l "fg"
send Enter
for _ in $(seq 50); do
    [ "$(screen_with_colours)" = "$before" ] && break
    sleep 0.1
done
[ "$(screen_with_colours)" = "$before" ] || fail "after fg the screen is not as it was"
send Up
screen_with_colours | sed -n 8p | grep -q $'\e\\[44m' || fail "keys do not reach GOBY after fg"

send Escape
wait_for "Do you wish to exit?"
send y
wait_for "shell>"
"${TMUX_CMD[@]}" send-keys -l "stty -a > after.txt"
send Enter
for _ in $(seq 50); do [ -s "$dir/after.txt" ] && break; sleep 0.1; done
[ "$(cat "$dir/before.txt")" = "$(cat "$dir/after.txt")" ] || fail "terminal modes not restored at the end"
echo PASS
