# Shared by the end-to-end tests of the archiver programs: a temporary work tree and
# checks that count failures. Source it with the programs' directory as $1.
set -u
PROGRAMS=$(cd "$1" && pwd) || exit 1
# The scripts' Python pieces share what they compute of archives (lzh_sums.py).
PYTHONPATH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}
export PYTHONPATH PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
failures=0
WORK=$(mktemp -d "${TMPDIR:-/tmp}/goby-programs.XXXXXX")
# The programs' state (records of their temporaries, aliases) apart from the user's.
XDG_STATE_HOME=$(mktemp -d "${TMPDIR:-/tmp}/goby-programs-state.XXXXXX")
export XDG_STATE_HOME
trap 'rm -rf "$WORK" "$XDG_STATE_HOME"' EXIT
cd "$WORK" || exit 1

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect_status WANT COMMAND...: runs it with no terminal on stdin, output kept in $WORK/out.
expect_status() {
    local want=$1; shift
    "$@" </dev/null >"$WORK/out" 2>&1
    local got=$?
    [ "$got" -eq "$want" ] || { fail "$* gave $got, not $want"; cat "$WORK/out"; }
}
expect_same() {  # expect_same WHAT ACTUAL EXPECTED
    [ "$2" = "$3" ] || fail "$1: got [$2], expected [$3]"
}
expect_output() {  # expect_output TEXT: the last command's output holds it
    grep -qF -- "$1" "$WORK/out" || { fail "output lacks [$1]"; cat "$WORK/out"; }
}
# signal_while_unpacking SIGNAL DIR COMMAND...: runs the unpacking into DIR, output in
# $WORK/out, and sends it SIGNAL once a stage temporary there holds bytes (or after 30 s);
# its exit status is left in $signalled_status.
signal_while_unpacking() {
    local signal=$1 dir=$2 pid temp
    shift 2
    env --default-signal=INT "$@" </dev/null >"$WORK/out" 2>&1 &
    pid=$!
    for _ in $(seq 3000); do
        for temp in "$dir"/.goby-stage-*; do [ -s "$temp" ] && break 2; done
        sleep 0.01
    done
    kill -"$signal" "$pid"
    wait "$pid"
    signalled_status=$?
}
# The tree: mixed-case, long and spaced host names, one that looks like a switch.
make_tree() {
    rm -rf "$WORK/A" "$WORK/B"
    mkdir -p "$WORK/A/SUB" "$WORK/B"
    printf 'upper\r\n' >"$WORK/A/X.TXT"
    printf 'lower\n' >"$WORK/A/y.txt"
    printf 'long and spaced\n' >"$WORK/A/Quarterly Report.Txt"
    printf 'dash\n' >"$WORK/A/-rf"
    printf 'skip\n' >"$WORK/A/SKIP.BAK"
    printf 'skip too\n' >"$WORK/A/old.bak"
    printf 'deep\n' >"$WORK/A/SUB/Z.TXT"
    printf 'other\n' >"$WORK/B/X.TXT"
}
# list FILE NAME...: a list file as GOBY hands it over, CR LF, host paths.
list() {
    local file=$1; shift
    : >"$file"
    for name in "$@"; do printf '%s\r\n' "$name" >>"$file"; done
}
sorted() { LC_ALL=C sort; }
# expect_unmapped NAME COMMAND...: a DOS name that names no host file is refused, named,
# and nothing appears in the work directory (neither a file of that name nor a directory).
expect_unmapped() {
    local name=$1; shift
    local before; before=$(ls -A "$WORK")
    expect_status 2 "$@"
    expect_output "$name: a DOS name that names no host file"
    expect_same "$name made nothing" "$(ls -A "$WORK")" "$before"
}
finish() {
    [ "$failures" -eq 0 ] && echo "all passed"
    exit $((failures > 0))
}
