# Helpers for end-to-end tests in a private tmux server, 80 x 25.
# Usage: source this file; start_program DIR COMMAND...; send KEY...; wait_for TEXT;
# screen; quit_goby. Temporaries of the test's own: remove_on_exit PATH...
set -u
export LC_ALL=C.UTF-8

# A fresh private server for each program started.
# A fresh tmux server for the next session; the one before is ended first, as only the
# last one is ended at exit.
new_server() {
    if [ -n "${TMUX_SOCKET:-}" ]; then "${TMUX_CMD[@]}" kill-server 2>/dev/null || true; fi
    TMUX_SOCKET="goby-e2e-$$-$RANDOM"
    TMUX_CMD=(tmux -L "$TMUX_SOCKET" -f /dev/null)
}
new_server
STATUS_FILE=$(mktemp)
# GOBY keeps its aliases in the state directory: the tests' own, never the user's.
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
TEMPORARIES=("$STATUS_FILE" "$STATUS_FILE.new" "$XDG_STATE_HOME")
remove_on_exit() { TEMPORARIES+=("$@"); }
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; rm -rf "${TEMPORARIES[@]}"' EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    screen >&2
    exit 1
}

# Starts a program in DIR; when it ends, its exit code and the terminal's modes are kept,
# both at once: a wait that sees the exit code must also see the modes.
start_program() {
    local dir=$1; shift
    "${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -c "$dir" \
        "ulimit -c 0; env TERM=tmux-256color $*; { echo \"exit=\$?\"; stty -a; } > $STATUS_FILE.new; mv $STATUS_FILE.new $STATUS_FILE; sleep 60"
}

# An interactive shell with job control in DIR, as the user has, its prompt "shell> ".
start_shell() {
    "${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -c "$1" \
        "env -i PATH=/usr/bin:/bin HOME=$1 TERM=tmux-256color LC_ALL=C.UTF-8 PS1='shell> ' bash --norc --noprofile -i"
    wait_for "shell>"
}

screen() { "${TMUX_CMD[@]}" capture-pane -p; }
screen_with_colours() { "${TMUX_CMD[@]}" capture-pane -p -e; }
row() { screen | sed -n "$1p"; }
coloured_row() { screen_with_colours | sed -n "$1p"; }
alternate_on() { "${TMUX_CMD[@]}" display-message -p '#{alternate_on}'; }
# Waits up to 5 s for the terminal's cursor to be shown (1) or hidden (0, civis).
cursor_is() {
    for _ in $(seq 50); do
        [ "$("${TMUX_CMD[@]}" display-message -p '#{cursor_flag}')" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
send() { for key in "$@"; do "${TMUX_CMD[@]}" send-keys "$key"; sleep 0.1; done; }
send_bytes() { "${TMUX_CMD[@]}" send-keys -H "$@"; sleep 0.1; }
pane_pid() { "${TMUX_CMD[@]}" display-message -p '#{pane_pid}'; }

# The processes whose parent is $1, read from /proc: never by a process name.
children_of() {
    local stat line pid
    for stat in /proc/[0-9]*/stat; do
        { read -r line < "$stat"; } 2>/dev/null || continue
        pid=${line%% *}
        line=${line##*) }    # what follows the command name, which may hold blanks
        line=${line#* }      # drop the state: the parent's pid comes next
        [ "${line%% *}" = "$1" ] && echo "$pid"
    done
    return 0
}

# The program the test started: the one child of the pane's shell.
program_pid() {
    local pid
    for _ in $(seq 50); do
        pid=$(children_of "$(pane_pid)" | head -1)
        [ -n "$pid" ] && { echo "$pid"; return 0; }
        sleep 0.1
    done
    fail "the program the test started is not running"
}

# The state letter of process $1 (R, S, T, Z...); fails once it is gone.
process_state() {
    local line
    { read -r line < "/proc/$1/stat"; } 2>/dev/null || return 1
    line=${line##*) }
    echo "${line%% *}"
}

# True while process $1 exists and has not ended (a zombie has ended).
running() {
    local state
    state=$(process_state "$1") && [ "$state" != Z ]
}

# Waits up to 10 s for TEXT to appear on the screen.
wait_for() {
    local text=$1
    for _ in $(seq 100); do
        screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "did not see: $text"
}

# Waits up to 10 s for TEXT to leave the screen.
wait_gone() {
    for _ in $(seq 100); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.1
    done
    fail "still see: $1"
}

# Waits up to 5 s for a file with something in it; what it must hold the test checks.
wait_for_file() {
    for _ in $(seq 50); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 0
}

wait_for_exit() {
    for _ in $(seq 100); do
        grep -q '^exit=' "$STATUS_FILE" && return 0
        sleep 0.1
    done
    fail "the program did not end"
}

exit_code() { sed -n 's/^exit=//p' "$STATUS_FILE"; }

# Canonical mode and echo are back once the program has ended.
terminal_is_sane() {
    grep -qE '(^| )icanon( |$)' "$STATUS_FILE" && grep -qE '(^| )echo( |$)' "$STATUS_FILE"
}

# F10 with the ZIP file name NAME (letters, digits, a dot), then F9 and Enter: the
# marked files go into it.
zip_marked_into() {
    local name=$1 i
    send F10
    wait_for "ZIP file name:"
    for ((i = 0; i < ${#name}; i++)); do send "${name:i:1}"; done
    send Enter
    wait_for "Make/Update ZIP file: $name"
    send F9
    wait_for "Ready to begin ZIP File construction  <ESC>--EXITS"
    send Enter
}

# Esc and ANSWER (y unless given) at the exit question: the program ends with exit
# code 0 and the terminal's modes back.
quit_goby() {
    send Escape
    wait_for "Do you wish to exit?"
    send "${1:-y}"
    wait_for_exit
    [ "$(exit_code)" = 0 ] || fail "exit code $(exit_code)"
    terminal_is_sane || fail "terminal modes not restored: $(cat "$STATUS_FILE")"
}
