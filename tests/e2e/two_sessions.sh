#!/usr/bin/env bash
# Two GOBY sessions in one directory press F9 at once, each with its own file marked:
# every run gets the list of its own session, also when the program reads LUMA.MRK
# itself (GOBY_NO_PATHCONV=1, the second run waits for the first), and no LUMA.MRK is
# left. A signal that ends GOBY during a run removes LUMA.MRK too, and kill %1 on a
# GOBY stopped by Ctrl-Z during a run ends it.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"
work=$dir/work stub=$dir/stub logs=$dir/logs
mkdir "$work" "$stub" "$logs"
echo a > "$work/AAA.TXT"
echo b > "$work/BBB.TXT"
# The stand-in PKZIP (drive Y:): the list it was handed, read once the run is under way.
cat > "$stub/pkzip" <<SCRIPT
#!/bin/sh
echo started > "$logs/\$2.started"
sleep \${PKZIP_SLEEP:-1.5}
for a; do
  case "\$a" in @*) tr -d '\r' < "\${a#@}" > "$logs/\$2.list" 2>&1 || echo "no list" > "$logs/\$2.list" ;; esac
done
SCRIPT
chmod 755 "$stub/pkzip"
drives="C=$work;Y=$stub;Z=/"

A_CMD=("${TMUX_CMD[@]}")
new_server
B_CMD=("${TMUX_CMD[@]}")
trap '"${A_CMD[@]}" kill-server 2>/dev/null; "${B_CMD[@]}" kill-server 2>/dev/null; rm -rf "${TEMPORARIES[@]}"' EXIT
on() { TMUX_CMD=("${!1}"); }

# start SERVER DOWNS ARCHIVE ENV...: GOBY in the work directory, the file DOWNS rows
# below the first marked, and F9 into ARCHIVE up to its start question.
start() {
    local server=$1 downs=$2 archive=$3 i
    shift 3
    on "$server"
    start_program "$work" "env GOBY_DRIVES='$drives' $* $goby"
    wait_for "BBB.TXT"
    for ((i = 0; i < downs; i++)); do send Down; done
    send Enter
    send F10
    wait_for "ZIP file name:"
    for ((i = 0; i < ${#archive}; i++)); do send "${archive:i:1}"; done
    send Enter
    wait_for "Make/Update ZIP file: $archive"
    send F9
    wait_for "Ready to begin ZIP File construction  <ESC>--EXITS"
}

for env in "" "GOBY_NO_PATHCONV=1"; do
    what=${env:-"host paths"}
    rm -f "$logs"/*
    start A_CMD[@] 0 AAA.ZIP "$env"
    start B_CMD[@] 1 BBB.ZIP "$env"
    on A_CMD[@]
    "${TMUX_CMD[@]}" send-keys Enter
    on B_CMD[@]
    "${TMUX_CMD[@]}" send-keys Enter
    if [ -n "$env" ]; then
        wait_for "Waiting for another run on LUMA.MRK"
    fi
    for server in A_CMD[@] B_CMD[@]; do
        on "$server"
        for _ in $(seq 50); do screen | grep -qF "Press any key to continue..." && break; sleep 0.1; done
        wait_for "Press any key to continue..."
    done
    for archive in AAA BBB; do
        list=$(cat "$logs/$archive.ZIP.list" 2>/dev/null)
        case "$what:$list" in
            "host paths:$work/$archive.TXT" | "GOBY_NO_PATHCONV=1:C:\\$archive.TXT") ;;
            *) fail "$what: the run into $archive.ZIP got the list [$list]" ;;
        esac
    done
    leftovers=$(ls -A "$work" | grep -v -x -e AAA.TXT -e BBB.TXT)
    [ -z "$leftovers" ] || fail "$what: left in the directory: $leftovers"
    for server in A_CMD[@] B_CMD[@]; do
        on "$server"
        send Space
        wait_for "Make/Update ZIP file:"
        "${TMUX_CMD[@]}" kill-server
    done
done

# Esc while waiting for the other session's run: nothing runs, and the main screen is back.
rm -f "$logs"/*
start A_CMD[@] 0 AAA.ZIP GOBY_NO_PATHCONV=1 PKZIP_SLEEP=4
start B_CMD[@] 1 BBB.ZIP GOBY_NO_PATHCONV=1
on A_CMD[@]
"${TMUX_CMD[@]}" send-keys Enter
for _ in $(seq 50); do [ -e "$logs/AAA.ZIP.started" ] && break; sleep 0.1; done
on B_CMD[@]
send Enter
wait_for "Waiting for another run on LUMA.MRK"
send Escape
wait_gone "Waiting for another run on LUMA.MRK"
wait_for "Make/Update ZIP file: BBB.ZIP"
on A_CMD[@]
for _ in $(seq 80); do screen | grep -qF "Press any key to continue..." && break; sleep 0.1; done
wait_for "Press any key to continue..."
[ -e "$logs/BBB.ZIP.started" ] && fail "the run given up by Esc ran"
[ "$(cat "$logs/AAA.ZIP.list")" = 'C:\AAA.TXT' ] || fail "the run beside an Esc got [$(cat "$logs/AAA.ZIP.list")]"
leftovers=$(ls -A "$work" | grep -v -x -e AAA.TXT -e BBB.TXT)
[ -z "$leftovers" ] || fail "after an Esc: left in the directory: $leftovers"
"${A_CMD[@]}" kill-server
"${B_CMD[@]}" kill-server

# SIGTERM to GOBY during a run: the run ends, and so does LUMA.MRK.
rm -f "$logs"/*
start A_CMD[@] 0 AAA.ZIP PKZIP_SLEEP=30
goby_pid=$(program_pid)
send Enter
for _ in $(seq 50); do [ -e "$logs/AAA.ZIP.started" ] && break; sleep 0.1; done
[ -e "$work/LUMA.MRK" ] || fail "no LUMA.MRK during the run"
kill -TERM "$goby_pid"
wait_for_exit
[ -e "$work/LUMA.MRK" ] && fail "LUMA.MRK left after SIGTERM during a run"
"${TMUX_CMD[@]}" kill-server

# Ctrl-Z during a run, then kill %1 from the shell: GOBY ends, not stopped again.
rm -f "$logs"/*
new_server
start_shell "$work"
"${TMUX_CMD[@]}" send-keys -l "PKZIP_SLEEP=30 GOBY_DRIVES='$drives' $goby"
send Enter
wait_for "BBB.TXT"
goby_pid=$(program_pid)
send Enter F10
wait_for "ZIP file name:"
send A A A . Z I P Enter
wait_for "Make/Update ZIP file: AAA.ZIP"
send F9
wait_for "Ready to begin ZIP File construction  <ESC>--EXITS"
send Enter
for _ in $(seq 50); do [ -e "$logs/AAA.ZIP.started" ] && break; sleep 0.1; done
send C-z
wait_for "Stopped"
"${TMUX_CMD[@]}" send-keys -l "kill %1"
send Enter
for _ in $(seq 50); do running "$goby_pid" || break; sleep 0.1; done
running "$goby_pid" && fail "GOBY is still there after kill %1 (state $(process_state "$goby_pid"))"
[ -e "$work/LUMA.MRK" ] && fail "LUMA.MRK left after kill %1"
echo PASS
