#!/usr/bin/env bash
# F9 with GOBY's PKZIP over the host's zip, busy on a large file. A signal that ends
# GOBY (SIGKILL too) ends the whole run, zip included: nothing of it goes on,
# BACKUP.ZIP is the one from before byte for byte, and no temporary of the run is left. Ctrl-C reaches the
# run: zip stops, and GOBY waits at "Press any key to continue..." as after any run.
# Ctrl-Z stops the run and GOBY together, and fg lets zip finish.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: no zip"; exit 0; }
dir=$(mktemp -d)
remove_on_exit "$dir"
work=$dir/work
mkdir "$work" "$dir/tmp"
head -c 200M /dev/urandom > "$work/BIG.BIN"
printf 'kept\n' > "$work/OLD.TXT"
(cd "$work" && zip -q BACKUP.ZIP OLD.TXT)
cp "$work/BACKUP.ZIP" "$dir/before.zip"

# Those of the processes $@ that have not ended.
still_running() {
    local pid
    for pid in "$@"; do running "$pid" && echo "$pid"; done
    return 0
}

# zip's temporary archive, once it has something in it: zip is at work.
zip_at_work() {
    local temp
    for _ in $(seq 300); do
        for temp in "$work"/.goby-stage-*/zi*; do
            [ -s "$temp" ] && return 0
        done
        sleep 0.1
    done
    fail "zip did not start on BIG.BIN"
}

# GOBY started afresh (from a shell with job control: shell), BIG.BIN marked, F9 into
# BACKUP.ZIP; sets goby_pid and run_pids (GOBY's PKZIP and the zip it started).
start_backup() {
    "${TMUX_CMD[@]}" kill-server 2>/dev/null
    new_server
    : > "$STATUS_FILE"
    if [ "${1:-}" = shell ]; then
        start_shell "$work"
        "${TMUX_CMD[@]}" send-keys -l "TMPDIR=$dir/tmp $goby"
        send Enter
    else
        start_program "$work" "env TMPDIR=$dir/tmp $goby"
    fi
    wait_for "OLD.TXT"
    send Down Enter             # BACKUP.ZIP, then BIG.BIN, marked
    zip_marked_into BACKUP.ZIP
    goby_pid=$(program_pid)
    zip_at_work
    local pkzip
    pkzip=$(children_of "$goby_pid")
    [ -n "$pkzip" ] || fail "no run under GOBY"
    run_pids=("$pkzip" $(children_of "$pkzip"))
    [ "${#run_pids[@]}" -ge 2 ] || fail "zip does not run under PKZIP"
}

# Nothing of the run goes on (ended processes may take a moment to go), the archive is
# the old one, and the run left no temporary.
run_left_nothing() {
    for _ in $(seq 50); do
        [ -z "$(still_running "${run_pids[@]}")" ] && break
        sleep 0.1
    done
    [ -z "$(still_running "${run_pids[@]}")" ] ||
        fail "$1: processes of the run still there: $(still_running "${run_pids[@]}")"
    cmp -s "$work/BACKUP.ZIP" "$dir/before.zip" || fail "$1: BACKUP.ZIP changed"
    leftovers=$(cd "$work" && ls -A | grep -v -x -e BIG.BIN -e OLD.TXT -e BACKUP.ZIP -e LUMA.MRK)
    [ -z "$leftovers" ] || fail "$1: left beside the archive: $leftovers"
    leftovers=$(ls -A "$dir/tmp" | grep '^goby-archiver-')
    [ -z "$leftovers" ] || fail "$1: left in TMPDIR: $leftovers"
}

for signal in TERM HUP; do
    start_backup
    kill -"$signal" "$goby_pid" || fail "could not signal the GOBY started here"
    wait_for_exit
    terminal_is_sane || fail "terminal modes not restored after SIG$signal during a run"
    run_left_nothing "SIG$signal"
done

# However GOBY ends: killed outright it can pass nothing on, and the run still ends
# with it (its program is told when GOBY is gone, and ends its tool).
start_backup
kill -KILL "$goby_pid" || fail "could not kill the GOBY started here"
wait_for_exit
run_left_nothing "SIGKILL"

start_backup
send C-c
wait_for "Press any key to continue..."
running "$goby_pid" || fail "Ctrl-C during the run ended GOBY"
run_left_nothing "Ctrl-C"
send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"
quit_goby

# The terminal goes away during the run: the hangup reaches the run, which has the
# terminal, and the pane's shell, but not GOBY, whose reads come back empty; it ends
# instead of spinning on them, and the run leaves nothing either.
start_backup
"${TMUX_CMD[@]}" kill-server
for _ in $(seq 100); do
    running "$goby_pid" || break
    sleep 0.1
done
if running "$goby_pid"; then
    kill -KILL "$goby_pid"
    fail "GOBY ran on after its terminal had gone"
fi
run_left_nothing "a lost terminal"

# Ctrl-Z stops the whole run with GOBY, and the user's shell has the terminal; after fg
# zip goes on to the end, and the archive is the complete new one.
start_backup shell
send C-z
wait_for "Stopped"
for pid in "$goby_pid" "${run_pids[@]}"; do
    [ "$(process_state "$pid")" = T ] || fail "process $pid did not stop with Ctrl-Z"
done
"${TMUX_CMD[@]}" send-keys -l "fg"
send Enter
for _ in $(seq 600); do
    screen | grep -qF "Press any key to continue..." && break
    sleep 0.1
done
wait_for "Press any key to continue..."
unzip -tq "$work/BACKUP.ZIP" >/dev/null || fail "BACKUP.ZIP is not whole after the run went on"
stored=$(unzip -Z1 "$work/BACKUP.ZIP" | sort | tr '\n' '|')
[ "$stored" = "BIG.BIN|OLD.TXT|" ] || fail "BACKUP.ZIP holds: $stored"
leftovers=$(cd "$work" && ls -A | grep -v -x -e BIG.BIN -e OLD.TXT -e BACKUP.ZIP -e .local)
[ -z "$leftovers" ] || fail "left beside the archive after the run: $leftovers"
send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"
send Escape
wait_for "Do you wish to exit?"
send y
wait_for "shell>"
echo PASS
