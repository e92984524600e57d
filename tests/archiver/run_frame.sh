#!/usr/bin/env bash
# The frame of a run in a real terminal: the program's own output on the normal
# screen with our lines below it, scrolling when it is long, a start error in its
# place, and after a key the full screen back exactly as it was.
source "$(dirname "$0")/../e2e/tmux_lib.sh"
demo=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

# chatty N WORDS...: says what it got, then N numbered lines; its exit status is not ours.
cat > "$dir/chatty" <<'SCRIPT'
#!/bin/sh
echo "chatty got: $*"
i=1
while [ "$i" -le "$1" ]; do echo "line $i"; i=$((i + 1)); done
exit 4
SCRIPT
chmod 755 "$dir/chatty"

cat > "$dir/sleepy" <<'SCRIPT'
#!/bin/sh
echo "SLEEPY runs"
exec sleep 30
SCRIPT
cat > "$dir/stubborn" <<'SCRIPT'
#!/bin/sh
trap '' TERM
echo "STUBBORN runs"
exec sleep 30
SCRIPT
cat > "$dir/napper" <<'SCRIPT'
#!/bin/sh
echo "NAPPER runs"
sleep 2
echo "NAPPER done"
SCRIPT
# Asks on the terminal with echo off, as zip -e asks for its password.
cat > "$dir/asker" <<'SCRIPT'
#!/bin/sh
printf 'Password: '
stty -echo < /dev/tty
read -r answer < /dev/tty
stty echo < /dev/tty
echo
echo "ASKER got $answer"
SCRIPT
chmod 755 "$dir/sleepy" "$dir/stubborn" "$dir/napper" "$dir/asker"

start_program "$dir" "$demo" "'C:\\CHATTY.EXE'" "'3 one two'" "'C:\\CHATTY.EXE'" "'40'" \
    "'C:\\GONE.EXE'" "'x'"
wait_for "Make/Update ZIP file: None"
[ "$(alternate_on)" = 1 ] || fail "the full screen is not on the alternate screen"
before=$(screen_with_colours)

back_exactly() {
    send Space
    for _ in $(seq 50); do
        [ "$(screen_with_colours)" = "$before" ] && [ "$(alternate_on)" = 1 ] && return 0
        sleep 0.1
    done
    fail "after $1 the full screen did not come back exactly"
}

send 1
wait_for "Press any key to continue..."
[ "$(alternate_on)" = 0 ] || fail "the run is not on the normal screen"
[ "$(row 1)" = "chatty got: 3 one two" ] || fail "the program's output does not start at the top"
[ "$(row 4)" = "line 3" ] || fail "the program's last line is not on row 4"
[ -z "$(row 5)" ] || fail "no empty line after the program's output"
[ "$(row 6)" = "Press any key to continue..." ] || fail "the wait text is not below the empty line"
back_exactly "a short run"

send 2
wait_for "Press any key to continue..."
[ "$(row 25)" = "Press any key to continue..." ] || fail "a long run did not scroll the wait text to the bottom"
[ -z "$(row 24)" ] || fail "no empty line above the wait text after a long run"
[ "$(row 23)" = "line 40" ] || fail "the last line of a long run is not above ours"
back_exactly "a long run"

send 3
wait_for "Press any key to continue..."
[ "$(row 1)" = "File not found" ] || fail "a missing program is not reported on row 1"
[ -z "$(row 2)" ] || fail "no empty line after the error text"
[ "$(row 3)" = "Press any key to continue..." ] || fail "the wait text does not follow the error"
back_exactly "a failed start"

send Escape
wait_for_exit
[ "$(exit_code)" = 0 ] || fail "exit code $(exit_code)"
terminal_is_sane || fail "terminal modes not restored: $(cat "$STATUS_FILE")"

# A SIGTERM while a program runs ends us with the normal screen left as it is, and
# passes the signal on: the program does not go on writing to the terminal after us.
# One that ignores it is ended a moment later.
for program in SLEEPY STUBBORN; do
    "${TMUX_CMD[@]}" kill-server 2>/dev/null
    new_server
    : > "$STATUS_FILE"
    start_program "$dir" "$demo" "'C:\\$program.EXE'" "''"
    wait_for "Make/Update ZIP file: None"
    demo_pid=$(program_pid)
    send 1
    wait_for "$program runs"
    child=$(children_of "$demo_pid")
    [ -n "$child" ] || fail "no program running under the demo"
    kill -TERM "$demo_pid"
    wait_for_exit
    terminal_is_sane || fail "terminal modes not restored after SIGTERM during a run"
    [ "$(row 1)" = "$program runs" ] || fail "the normal screen was disturbed by the restore"
    running "$child" && { kill -KILL "$child"; fail "$program still runs after GOBY ended"; }
done

# A program that asks on the terminal gets what is typed, and nothing is echoed.
"${TMUX_CMD[@]}" kill-server 2>/dev/null
new_server
start_program "$dir" "$demo" "'C:\\ASKER.EXE'" "''"
wait_for "Make/Update ZIP file: None"
before=$(screen_with_colours)
send 1
wait_for "Password:"
"${TMUX_CMD[@]}" send-keys -l "secret"
send Enter
wait_for "ASKER got secret"
wait_for "Press any key to continue..."
[ "$(screen | grep -c secret)" = 1 ] || fail "the answer was echoed"
back_exactly "a program that asked on the terminal"

# Ctrl-Z during a run goes to the program: it stops with us, and after fg it goes on.
"${TMUX_CMD[@]}" kill-server 2>/dev/null
new_server
start_shell "$dir"
"${TMUX_CMD[@]}" send-keys -l "$demo 'C:\\NAPPER.EXE' ''"
send Enter
wait_for "Make/Update ZIP file: None"
demo_pid=$(program_pid)
send 1
wait_for "NAPPER runs"
napper=$(children_of "$demo_pid")
send C-z
wait_for "Stopped"
[ "$(process_state "$napper")" = T ] || fail "the program did not stop with Ctrl-Z"
"${TMUX_CMD[@]}" send-keys -l "fg"
send Enter
wait_for "NAPPER done"
wait_for "Press any key to continue..."
back_exactly "a run stopped and continued"
echo PASS
