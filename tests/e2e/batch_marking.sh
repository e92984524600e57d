#!/usr/bin/env bash
# Batch marking and the exclude list in a real terminal: Alt-F5 with *.TXT marks
# exactly the matching rows and shows its box of totals; Ctrl-F8 edits an entry and
# Ctrl-F9 writes the exclude file with CR LF lines.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

cd "$dir" || exit 1
printf 'aaaa' > a.txt
printf 'bbbbbb' > b.txt
printf 'x' > notes.TXT
touch c.dat readme.md
mkdir sub
echo 1 > sub/z.txt
cd - > /dev/null || exit 1

rows_marked() {
    row 8 | grep -q "│»»  A.TXT" || fail "A.TXT not marked"
    row 9 | grep -q "│»»  B.TXT" || fail "B.TXT not marked"
    row 10 | grep -q "│    C.DAT" || fail "C.DAT marked"
    row 11 | grep -q "│»»  NOTES.TXT" || fail "NOTES.TXT not marked"
    row 12 | grep -q "│    README.MD" || fail "README.MD marked"
}

start_program "$dir" "$goby"
wait_for "README.MD"

send M-F5
wait_for "Mark what? Default='*.*'"
send '*' . T X T Enter
wait_for "Total files found: 3"
row 11 | grep -q "║ Total files found: 3 " || fail "the count is not at column 22"
row 12 | grep -q "║ Total bytes to ZIP: 11 " || fail "the byte total is not at column 22"
row 13 | grep -q "║   Press any key to continue..." || fail "the key hint is not centred"
rows_marked
send x
wait_gone "Total files found"
rows_marked

send C-F8
wait_for "any excludes:"
send Enter
wait_for "?: "
send '*' . b a k Enter
wait_for 'C:\*.BAK'
send Escape
wait_gone "any excludes:"
rows_marked

send C-F9
wait_for "Exclude file name: Default=GOBY.EXL"
send m y l i s t Enter
wait_gone "Exclude file name"
wait_for_file "$dir/MYLIST.EXL"
[ "$(od -An -c "$dir/MYLIST.EXL" | tr -s ' ')" = " C : \\ * . B A K \r \n" ] ||
    fail "MYLIST.EXL holds: $(od -c "$dir/MYLIST.EXL")"

quit_goby
echo PASS
