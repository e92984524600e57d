#!/usr/bin/env bash
# A terminal smaller than 80 x 25 shows a notice; once large enough the screen is redrawn.
# Without colours (NO_COLOR) the screen is monochrome. An idle GOBY uses no CPU.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; rm -rf "$dir" "$STATUS_FILE" "$XDG_STATE_HOME"' EXIT

start_program "$dir" "NO_COLOR=1" "$goby"
wait_for "<F1>  Help Menu"
wait_for "Arrows-highlight"  # past the message of the empty directory
screen_with_colours | grep -qE $'\e\\[(3[0-7]|9[0-7]|4[0-7]|10[0-7])m' && fail "colours shown with NO_COLOR"
screen_with_colours | sed -n 8p | grep -qF $'\e[7m' || fail "no reverse-video bar in monochrome"

"${TMUX_CMD[@]}" resize-window -x 70 -y 20
wait_for "GOBY needs a terminal of at least 80 x 25."
"${TMUX_CMD[@]}" resize-window -x 90 -y 30
wait_for "<F1>  Help Menu"
wait_for "Make/Update ZIP file: None"

pid=$(pgrep -f "^$goby\$" | head -1)
[ -n "$pid" ] || fail "no goby process"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
before=$(ticks "$pid"); sleep 2; after=$(ticks "$pid")
[ $((after - before)) -le 2 ] || fail "idle GOBY used $((after - before)) CPU ticks in 2 s"

send Escape
wait_for "Do you wish to exit?"
send y
wait_for_exit
terminal_is_sane || fail "terminal modes not restored"
echo PASS
