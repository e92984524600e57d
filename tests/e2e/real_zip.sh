#!/usr/bin/env bash
# F9 with GOBY's own PKZIP over the host's zip, from a fresh start: three files marked,
# F10 BACKUP.ZIP, F9, Enter. zip's own output stays on the normal screen above our wait,
# and BACKUP.ZIP holds exactly the three files under their host names.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: no zip"; exit 0; }
dir=$(mktemp -d)
remove_on_exit "$dir"

printf 'one\n' > "$dir/Alpha.txt"
printf 'two\n' > "$dir/beta notes.txt"
printf 'three\n' > "$dir/gamma.dat"
printf 'left\n' > "$dir/zeta.txt"

start_program "$dir" "$goby"
wait_for "Make/Update ZIP file: None"
wait_for "ZETA.TXT"
send Enter Enter Enter          # the first three in name order
zip_marked_into BACKUP.ZIP
wait_for "Press any key to continue..."
cursor_is 1 || fail "the cursor is hidden while the program's outcome is shown"
screen | grep -q "adding: Alpha.txt" || fail "zip's own output is not on the screen"

stored=$(unzip -Z1 "$dir/BACKUP.ZIP" | sort | tr '\n' '|')
[ "$stored" = "Alpha.txt|beta notes.txt|gamma.dat|" ] || fail "BACKUP.ZIP holds: $stored"

send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"
quit_goby
echo PASS
