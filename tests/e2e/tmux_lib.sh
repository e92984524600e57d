# Helpers for end-to-end tests in a private tmux server, 80 x 25.
# Usage: source this file; start_goby DIR [ENV...]; send KEY...; wait_for TEXT; screen.
set -u
export LC_ALL=C.UTF-8

# A fresh private server for each program started.
new_server() {
    TMUX_SOCKET="goby-e2e-$$-$RANDOM"
    TMUX_CMD=(tmux -L "$TMUX_SOCKET" -f /dev/null)
}
new_server
STATUS_FILE=$(mktemp)
# GOBY keeps its aliases in the state directory: the tests' own, never the user's.
XDG_STATE_HOME=$(mktemp -d)
export XDG_STATE_HOME
trap '"${TMUX_CMD[@]}" kill-server 2>/dev/null; rm -rf "$STATUS_FILE" "$XDG_STATE_HOME"' EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    screen >&2
    exit 1
}

# Starts a program in DIR; when it ends, its exit code and the terminal's modes are kept.
start_program() {
    local dir=$1; shift
    "${TMUX_CMD[@]}" new-session -d -x 80 -y 25 -c "$dir" \
        "ulimit -c 0; env TERM=tmux-256color $*; echo \"exit=\$?\" > $STATUS_FILE; stty -a >> $STATUS_FILE; sleep 60"
}

screen() { "${TMUX_CMD[@]}" capture-pane -p; }
screen_with_colours() { "${TMUX_CMD[@]}" capture-pane -p -e; }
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

# True while process $1 exists and has not ended (a zombie has ended).
running() {
    local line
    { read -r line < "/proc/$1/stat"; } 2>/dev/null || return 1
    line=${line##*) }
    [ "${line%% *}" != Z ]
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
