#!/usr/bin/env bash
# goby '?' at a real terminal pages GOBY.DOC 22 lines a page on the normal screen; a
# key turns the page, Esc stops the paging and the banner follows.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"
for i in $(seq 1 50); do printf 'doc line %d\r\n' "$i"; done >"$dir/GOBY.DOC"

start_program "$dir" "$goby" "\\?"
wait_for "Press any key to continue..."
page=$(screen)
grep -qx "doc line 1" <<<"$page" || fail "the first page does not start with line 1"
grep -qx "doc line 22" <<<"$page" || fail "line 22 is not on the first page"
grep -q "doc line 23" <<<"$page" && fail "line 23 is on the first page"
send Space
wait_for "doc line 44"
grep -q "doc line 22" <<<"$(screen)" && fail "the screen was not cleared for the second page"
send Escape
wait_for_exit
[ "$(exit_code)" = 0 ] || fail "exit code $(exit_code)"
grep -q "GOBY Ver. 2.02--Menu Front End for PKZIP" <<<"$(screen)" || fail "no banner"
grep -q "doc line 45" <<<"$(screen)" && fail "paging went on after Esc"
terminal_is_sane || fail "terminal modes not restored"
echo PASS
