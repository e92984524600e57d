#!/usr/bin/env bash
# A terminal smaller than 80 x 25 shows a notice that fits it, and keys pressed then
# are dropped; once large enough the screen is redrawn. A resize while GOBY is busy
# (a message's pause, the read of a large directory) leaves no trace once the size
# is back. Without colours (NO_COLOR) the screen is monochrome. An idle GOBY uses no CPU.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
big=$(mktemp -d)
remove_on_exit "$dir" "$big"

resize() { "${TMUX_CMD[@]}" resize-window -x "$1" -y "$2"; }
restart() {
    "${TMUX_CMD[@]}" kill-server 2>/dev/null
    new_server
    start_program "$@"
}
# The screen of a start in DIR once it waits for keys, never resized, into $expected.
# Not called in a subshell: the server it starts must be the one the test ends.
take_reference_screen() {
    restart "$1" "$goby"
    wait_for "Arrows-highlight"
    sleep 0.3
    expected=$(screen_with_colours)
}
same_as() {
    for _ in $(seq 30); do
        [ "$(screen_with_colours)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2"
}

start_program "$dir" "NO_COLOR=1" "$goby"
wait_for "<F1>  Help Menu"
wait_for "Arrows-highlight"  # past the message of the empty directory
screen_with_colours | grep -qE $'\e\\[(3[0-7]|9[0-7]|4[0-7]|10[0-7])m' && fail "colours shown with NO_COLOR"
screen_with_colours | sed -n 8p | grep -qF $'\e[7m' || fail "no reverse-video bar in monochrome"
before=$(screen_with_colours)

resize 70 20
wait_for "GOBY needs a terminal of at least 80 x 25."
send Escape y Down
resize 80 25
same_as "$before" "keys pressed while the screen could not be shown acted on it"

resize 20 10
wait_for "terminal of at least"
[ "$(screen | sed -n 1,5p)" = "GOBY needs a
terminal of at least
80 x 25.
Please make this one
larger." ] || fail "the notice does not fit 20 columns"
resize 90 30
wait_for "<F1>  Help Menu"
wait_for "Make/Update ZIP file: None"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
pid=$(program_pid)
before=$(ticks "$pid"); sleep 2; after=$(ticks "$pid")
[ $((after - before)) -le 2 ] || fail "idle GOBY used $((after - before)) CPU ticks in 2 s"

quit_goby

# During the pause that holds "No files found with matching specs...".
take_reference_screen "$dir"
restart "$dir" "$goby"
wait_for "No files found with matching specs..."
resize 40 10
sleep 0.2
resize 80 25
wait_for "Arrows-highlight"
same_as "$expected" "a resize during a message's pause left its trace"

# During the read of a large directory.
(cd "$big" && seq -f 'F%06g.DAT' 100000 | xargs touch)
take_reference_screen "$big"
restart "$big" "$goby"
for _ in $(seq 500); do
    screen | grep -qF "Reading and sorting directory" && break
done
resize 40 10
resize 80 25
wait_for "Arrows-highlight"
same_as "$expected" "a resize during the read of a directory left its trace"
echo PASS
