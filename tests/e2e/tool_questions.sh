#!/usr/bin/env bash
# The archiver programs on a real terminal: a tool's question (zip asking for a file's
# comment) shows before it waits and takes the answer typed, though its output comes
# through the program; the program's own question before replacing a file does too.
source "$(dirname "$0")/tmux_lib.sh"
programs=$(dirname "$1")/libexec/goby
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: no zip"; exit 0; }
dir=$(mktemp -d)
remove_on_exit "$dir"
printf 'one\n' >"$dir/ONE.TXT"

start_program "$dir" "$programs/pkzip" -c NOTES.ZIP ONE.TXT
wait_for "Enter comment for ONE.TXT:"
send h e l l o Enter
wait_for_exit
[ "$(exit_code)" = 0 ] || fail "PKZIP -c ended with $(exit_code)"
terminal_is_sane || fail "terminal modes not restored"

comment=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo("ONE.TXT").comment.decode())' "$dir/NOTES.ZIP")
[ "$comment" = hello ] || fail "the comment stored is [$comment]"

new_server
mkdir "$dir/OUT" && printf 'mine\n' >"$dir/OUT/ONE.TXT"
: >"$STATUS_FILE"  # the last program's exit is not this one's
start_program "$dir" "$programs/pkunzip" NOTES.ZIP "$dir/OUT"
wait_for "ONE.TXT exists; replace it? [y]es, [n]o, [A]ll, [N]one:"
send y Enter
wait_for_exit
[ "$(cat "$dir/OUT/ONE.TXT")" = one ] || fail "the answer y did not replace the file"

# All and None end the asking, in ZIP and in ARC alike: one answer for both files.
printf 'two\n' >"$dir/TWO.TXT"
(cd "$dir" && "$programs/pkzip" BOTH.ZIP ONE.TXT TWO.TXT &&
    "$programs/arc" a BOTH.ARC ONE.TXT TWO.TXT) >/dev/null </dev/null ||
    fail "the archives of two files"
# answer_once ANSWER WANT PROGRAM ARGS...: both files there, one answer given for both.
answer_once() {
    local answer=$1 want=$2
    shift 2
    new_server
    rm -rf "$dir/OUT" && mkdir "$dir/OUT"
    printf 'mine\n' >"$dir/OUT/ONE.TXT"
    printf 'mine\n' >"$dir/OUT/TWO.TXT"
    : >"$STATUS_FILE"  # the last program's exit is not this one's
    start_program "$dir" "$@" "$dir/OUT"
    wait_for "ONE.TXT exists; replace it? [y]es, [n]o, [A]ll, [N]one:"
    send "$answer" Enter
    wait_for_exit
    screen | grep -q "TWO.TXT exists" && fail "$*: asked again after $answer"
    [ "$(cat "$dir/OUT/TWO.TXT")" = "$want" ] || fail "$*: after $answer, TWO.TXT holds $(cat "$dir/OUT/TWO.TXT")"
}
answer_once A two "$programs/pkunzip" BOTH.ZIP
answer_once N mine "$programs/arc" x BOTH.ARC
echo PASS
