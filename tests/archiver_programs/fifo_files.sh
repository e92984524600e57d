#!/usr/bin/env bash
# Every program, handed a FIFO where it reads an archive or a list: a line naming it and
# a non-zero status, never a wait for a writer that does not come. Each run has a
# generous limit, so that a hang fails the test instead of holding the suite.
. "$(dirname "$0")/programs_lib.sh" "$1"

make_tree
list LUMA.MRK "$WORK/A/X.TXT"
mkfifo PIPE.ZIP PIPE.ARC PIPE.PAK PIPE.LZH PIPE.ZOO PIPE.MRK

# within_limit NAME COMMAND...: ends in 20 s with a non-zero status,
# its output naming NAME.
within_limit() {
    local name=$1; shift
    timeout -k 5 20 "$@" </dev/null >"$WORK/out" 2>&1
    local got=$?
    if [ "$got" -eq 124 ]; then fail "$* waited on the FIFO"; return; fi
    [ "$got" -ne 0 ] || { fail "$* gave status 0"; cat "$WORK/out"; }
    grep -qF -- "$name" "$WORK/out" || { fail "$*: no line names $name"; cat "$WORK/out"; }
}

within_limit PIPE.ZIP "$PROGRAMS/pkzip" -v PIPE.ZIP
within_limit PIPE.ZIP "$PROGRAMS/pkzip" -u PIPE.ZIP @LUMA.MRK
within_limit PIPE.ZIP "$PROGRAMS/pkunzip" -o PIPE.ZIP "$WORK/B"
within_limit PIPE.MRK "$PROGRAMS/pkzip" -u NEW.ZIP @PIPE.MRK
within_limit PIPE.ARC "$PROGRAMS/arc" a PIPE.ARC @LUMA.MRK
within_limit PIPE.ARC "$PROGRAMS/arc" v PIPE.ARC
within_limit PIPE.PAK "$PROGRAMS/pkunpak" PIPE.PAK "$WORK/B"
within_limit PIPE.LZH "$PROGRAMS/lha" a PIPE.LZH @LUMA.MRK
within_limit PIPE.LZH "$PROGRAMS/lha" l PIPE.LZH
within_limit PIPE.ZOO "$PROGRAMS/zoo" v PIPE.ZOO
within_limit PIPE.ZOO "$PROGRAMS/zoo" e PIPE.ZOO "$WORK/B"
[ -p PIPE.ZIP ] && [ -p PIPE.ARC ] && [ -p PIPE.LZH ] || fail "a FIFO was replaced"
[ ! -e NEW.ZIP ] || fail "NEW.ZIP was made from a FIFO's list"
finish
