#!/usr/bin/env bash
# The command-line forms as a plain process with no terminal, as from cron: standard
# input from /dev/null, standard output to a file.
# Usage: command_line.sh GOBY WRITE_CONFIGURATION
set -u
goby=$1
write_configuration=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/goby-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The test archiver keeps its arguments and the list it was handed, and exits with the
# number in ./status (0 without one).
cat >rec <<'SCRIPT'
#!/bin/sh
: >args.out
for a in "$@"; do
    printf '%s\n' "$a" >>args.out
    case $a in @*) cp "${a#@}" list.seen ;; esac
done
echo "the archiver ran"
[ -f status ] && exit "$(cat status)"
exit 0
SCRIPT
chmod +x rec
printf 'A.TXT\r\nB.TXT\r\n' >LIST.MRK
echo a >A.TXT
echo b >B.TXT

# run WANT_STATUS PARAMETERS...: goby with no terminal; its output is in ./out.
run() {
    local want=$1; shift
    rm -f args.out list.seen
    "$goby" "$@" </dev/null >out 2>err
    local got=$?
    [ "$got" -eq "$want" ] || { fail "goby $* gave status $got, not $want"; cat out err; }
    if LC_ALL=C grep -q $'\e' out; then fail "goby $*: escape sequences in the output"; fi
}
expect_output() { grep -qF -- "$1" out || { fail "output lacks [$1]"; cat out; }; }
expect_args() {
    local got; got=$(cat args.out 2>/dev/null || echo "not run")
    [ "$got" = "$1" ] || fail "the archiver got [$got], expected [$1]"
}

"$write_configuration" WORK.CFG 1 'C:\REC.EXE' WORK.ZIP 13
run 0 WORK LIST
expect_args "$(printf -- '-u\nWORK.ZIP\n@%s' "$(sed -n 3p args.out | cut -c2-)")"
[ "$(sed -n 1,2p args.out)" = "$(printf -- '-u\nWORK.ZIP')" ] || fail "switches and archive: $(cat args.out)"
[ "$(tr -d '\r' <list.seen)" = "$(printf '%s\n%s' "$work/A.TXT" "$work/B.TXT")" ] ||
    fail "the list handed over: $(cat list.seen)"
expect_output "the archiver ran"
expect_output "GOBY Ver. 2.02--Menu Front End for PKZIP"
[ "$(tail -n 1 out | tr -d '\r')" = "GOBY Ver. 2.02--Menu Front End for PKZIP" ] || fail "the banner is not last"

# The listing: both pages, its wait ended by the end of the input.
run 0 WORK '?'
expect_output "Current ZIP settings:"
expect_output "Current ZIP file: WORK.ZIP"
expect_output "Path to temp: Current"
expect_args "not run"

echo 3 >status
run 3 WORK LIST
rm status

# A list line longer than a list reader takes: refused as the menus refuse it, and the
# rest handed over.
long_line="C:\\$(printf 'X%.0s' $(seq 266))"
printf 'A.TXT\r\n%s\r\n' "$long_line" >LONG.MRK
run 0 WORK LONG
expect_output "Name too long: $long_line"
[ "$(tr -d '\r' <list.seen)" = "$work/A.TXT" ] || fail "the list with a long line: $(cat list.seen)"

# A full TMPDIR: the list cannot be handed over, GOBY says so and runs nothing. A small
# file system of its own, where the test may mount one.
mkdir full
if mount -t tmpfs -o size=16k tmpfs full 2>/dev/null; then
    head -c 64k /dev/zero >full/filler 2>/dev/null
    TMPDIR=$work/full run 126 WORK LIST
    expect_output "Cannot write the copy of LIST.MRK for the program in $work/full: No space left on device; nothing run"
    expect_args "not run"
    umount full
else
    echo "SKIP: a full TMPDIR (no tmpfs may be mounted here)"
fi

"$write_configuration" GONE.CFG 1 'C:\MISSING.EXE' WORK.ZIP 13
run 127 GONE LIST
expect_output "File not found"

run 1 WORK NOLIST
expect_output "Cannot find NOLIST.MRK"
expect_args "not run"

run 1 NOPE LIST
expect_output "Cannot open NOPE configuration file."
expect_args "not run"

# ARC's option 7 is "Add files": a.
"$write_configuration" ARCCFG.CFG 2 'C:\REC.EXE' OLD.ARC 7
run 0 ARCCFG LIST
[ "$(sed -n 1,2p args.out)" = "$(printf 'a\nOLD.ARC')" ] || fail "ARC's line: $(cat args.out)"

# A FIFO where an alias store file was: the run goes on at once, with fresh aliases.
echo long >"long name.txt"
XDG_STATE_HOME="$work/state" run 0 WORK LIST
stores=$(find "$work/state" -type f | wc -l)
[ "$stores" -gt 0 ] || fail "no alias store was written"
find "$work/state" -type f | while read -r store; do rm "$store" && mkfifo "$store"; done
rm -f args.out
XDG_STATE_HOME="$work/state" timeout -k 5 20 "$goby" WORK LIST </dev/null >out 2>err
status=$?
[ "$status" -eq 0 ] || { fail "with FIFOs as alias stores: status $status"; cat out err; }
expect_output "the archiver ran"
rm -rf "$work/state" "long name.txt"

"$goby" --help </dev/null >out 2>err; status=$?
[ "$status" -eq 0 ] || fail "--help gave $status"
expect_output "Usage: goby [CONFIG]"

# With no configuration GOBY's own PKZIP (drive Y:) is ZIP's program: a real archive.
if command -v zip >/dev/null && command -v unzip >/dev/null; then
    run 0 1 LIST SAVE.ZIP
    [ "$(unzip -Z1 SAVE.ZIP 2>/dev/null | sort | tr '\n' ' ')" = "A.TXT B.TXT " ] ||
        { fail "SAVE.ZIP holds [$(unzip -Z1 SAVE.ZIP 2>&1 | tr '\n' ' ')]"; cat out; }
fi

# A start removes only what runs killed before their end made: names of a dead run's
# temporaries in TMPDIR, the user's files and trees, stay.
tmp=$work/tmp
( exit 0 ) & dead=$!
wait "$dead"
mkdir -p "$tmp/goby-archiver-$dead-my-photos" "$tmp/goby-lists-$dead-aaaaaa"
echo photo >"$tmp/goby-archiver-$dead-my-photos/IMG.JPG"
echo notes >"$tmp/goby-lists-$dead-notes.txt"
TMPDIR=$tmp XDG_STATE_HOME="$work/state" run 0 WORK LIST
[ "$(cd "$tmp" && ls -A | sort | tr '\n' ' ')" = \
    "goby-archiver-$dead-my-photos goby-lists-$dead-aaaaaa goby-lists-$dead-notes.txt " ] ||
    fail "left in TMPDIR after a start: $(ls -A "$tmp" | tr '\n' ' ')"
[ "$(cat "$tmp/goby-archiver-$dead-my-photos/IMG.JPG")" = photo ] || fail "the user's photo went"

[ "$failures" -eq 0 ] && echo "command line: all passed"
exit $((failures > 0))
