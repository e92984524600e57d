#!/usr/bin/env bash
# The guide's backup and restore, key by key, over the host's zip and unzip: two
# directories with their subdirectories archived with "Store pathnames" and "Recurse
# subdirectories" (and "Include Hidden", for dot files), a file of a third marked beside
# the wildcards, the archive read back with unzip -Z1, the restore compared with diff -r
# and not written over without a question; then the nightly script run without a
# terminal on the list and configuration saved, and the statuses it gives.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: no zip"; exit 0; }
dir=$(mktemp -d)
remove_on_exit "$dir"
home=$dir/me
mkdir -p "$home/projects/goby/src/deep" "$home/projects/My Stuff/Old Things" \
    "$home/projects/.git" "$home/letters/2026/june" "$home/other" "$dir/restore" "$dir/cron"
printf 'a\n' > "$home/projects/readme.txt"
printf 'b\n' > "$home/projects/goby/main.cpp"
printf 'c\n' > "$home/projects/goby/src/deep/x.c"
printf 'd\n' > "$home/projects/My Stuff/Old Things/letter to Bob.txt"
printf 'dot\n' > "$home/projects/.git/config"
printf 'e\n' > "$home/letters/mum.txt"
printf 'f\n' > "$home/letters/2026/bank.doc"
printf 'g\n' > "$home/letters/2026/june/noext"
printf 'h\n' > "$home/other/keep.txt"
printf 'i\n' > "$home/other/skip.txt"
printf 'j\n' > "$home/top.txt"

type_text() { "${TMUX_CMD[@]}" send-keys -l "$1"; sleep 0.2; }
members() { unzip -Z1 "$home/BACKUP.ZIP" | sort | tr '\n' '|'; }

# D: holds the restore directory, so that its DOS name needs no alias.
start_program "$home" "GOBY_DRIVES='C=$home;D=$dir;Z=/'" "$goby"
wait_for "Make/Update ZIP file: None"
wait_for "TOP.TXT"

# F3: "Store pathnames" is option 9, "Recurse subdirectories" option 11, "Include Hidden"
# beside it in the right column; F8 saves them.
send F3
wait_for "Current ZIP settings:"
send F10 Down Down Down Down Down Down Down Down Enter
wait_for "Store pathnames: Yes"
send Down Down Enter
wait_for "Recurse subdirectories: Yes"
send Right Enter
wait_for "Include Hidden: Yes"
send F8
wait_for "Config. file:"
type_text BACKUP
send Enter
wait_gone "Config. file:"
[ "$(wc -c < "$home/BACKUP.CFG")" -eq 186 ] || fail "BACKUP.CFG is not the 186-byte record"
send Escape
wait_for "Make/Update ZIP file: None"

send F8
wait_for "any wildcards:"
send Enter
type_text 'C:\PROJECTS\*.*'
send Enter Down Enter
type_text 'C:\LETTERS\*.*'
send Enter
wait_for 'C:\LETTERS\*.*'
send Escape
wait_gone "any wildcards:"

# One file of C:\OTHER marked through F4's tree: C:\, the three of LETTERS, then OTHER.
send F4
wait_for 'C:\OTHER\'
send Down Down Down Down Enter
wait_for 'Current path: C:\OTHER\'
send Enter
wait_for "»»  KEEP.TXT"

send F10
wait_for "ZIP file name:"
type_text BACKUP.ZIP
send Enter
wait_for "Make/Update ZIP file: BACKUP.ZIP"
send F9
wait_for "Ready to begin ZIP File construction  <ESC>--EXITS"
send Enter
wait_for "Press any key to continue..."
expected="letters/2026/bank.doc|letters/2026/june/noext|letters/mum.txt|other/keep.txt|"
expected+="projects/.git/config|projects/My Stuff/Old Things/letter to Bob.txt|"
expected+="projects/goby/main.cpp|projects/goby/src/deep/x.c|projects/readme.txt|"
[ "$(members)" = "$expected" ] || fail "BACKUP.ZIP holds: $(members)"
send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"

send F5
wait_for "Name of list file to save to:"
type_text NIGHTLY
send Enter
wait_for_file "$home/NIGHTLY.MRK"
[ "$(cat -v "$home/NIGHTLY.MRK")" = \
    "$(printf 'C:\\OTHER\\KEEP.TXT^M\nC:\\PROJECTS\\*.*^M\nC:\\LETTERS\\*.*^M')" ] ||
    fail "NIGHTLY.MRK holds: $(cat -v "$home/NIGHTLY.MRK")"

# The restore, elsewhere: the same tree as what was archived.
send C-F3
wait_for "Current Un-arc output:Current"
type_text 'D:\RESTORE'
send Enter
send C-F2
wait_for "Press any key to continue..."
diff -r "$home/projects" "$dir/restore/projects" >&2 || fail "PROJECTS restored otherwise"
diff -r "$home/letters" "$dir/restore/letters" >&2 || fail "LETTERS restored otherwise"
[ "$(ls "$dir/restore/other")" = keep.txt ] || fail "OTHER restored as: $(ls "$dir/restore/other")"
send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"

# Unpacked again over a changed file: unzip asks, and None keeps every file there.
printf 'changed since\n' > "$dir/restore/projects/readme.txt"
send C-F2
wait_for "replace"
send N Enter
wait_for "Press any key to continue..."
[ "$(cat "$dir/restore/projects/readme.txt")" = "changed since" ] ||
    fail "a second unpack wrote over a file without asking"
send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"
quit_goby

# The nightly script of the guide, as cron runs it: no terminal, a bare environment.
cat > "$dir/cron/nightly-backup" <<SCRIPT
#!/bin/sh
cd '$home' || exit 1
'$goby' BACKUP NIGHTLY BACKUP.ZIP >>backup.log 2>&1
status=\$?
[ "\$status" -eq 0 ] || echo "nightly backup: status \$status" >&2
exit "\$status"
SCRIPT
chmod 755 "$dir/cron/nightly-backup"
nightly() {
    env -i PATH=/usr/bin:/bin HOME="$dir/cron" XDG_STATE_HOME="$XDG_STATE_HOME" \
        setsid "$dir/cron/nightly-backup" < /dev/null > "$dir/cron/out" 2> "$dir/cron/err"
}

printf 'k\n' > "$home/letters/2026/june/new.txt"
nightly
status=$?
[ "$status" = 0 ] || fail "the nightly run ended with $status: $(cat "$dir/cron/err")"
[ ! -s "$dir/cron/err" ] || fail "a good run wrote to standard error: $(cat "$dir/cron/err")"
expected="letters/2026/bank.doc|letters/2026/june/new.txt|letters/2026/june/noext|"
expected+="letters/mum.txt|other/keep.txt|projects/.git/config|"
expected+="projects/My Stuff/Old Things/letter to Bob.txt|projects/goby/main.cpp|"
expected+="projects/goby/src/deep/x.c|projects/readme.txt|"
[ "$(members)" = "$expected" ] || fail "after the nightly run BACKUP.ZIP holds: $(members)"

# A directory gone: PKZIP's 1, said on standard error; the archive keeps what it held.
mv "$home/letters" "$dir/letters.away"
nightly
status=$?
[ "$status" = 1 ] || fail "a missing directory gave status $status"
[ "$(cat "$dir/cron/err")" = "nightly backup: status 1" ] ||
    fail "standard error holds: $(cat "$dir/cron/err")"
[ "$(members)" = "$expected" ] || fail "after the failed run BACKUP.ZIP holds: $(members)"
mv "$dir/letters.away" "$home/letters"

# The list gone: GOBY's own 1, and nothing run.
mv "$home/NIGHTLY.MRK" "$dir/NIGHTLY.away"
printf 'l\n' > "$home/letters/later.txt"
nightly
status=$?
[ "$status" = 1 ] || fail "a missing list gave status $status"
grep -q "Cannot find NIGHTLY.MRK" "$home/backup.log" || fail "backup.log: $(cat "$home/backup.log")"
[ "$(members)" = "$expected" ] || fail "a run without its list changed BACKUP.ZIP: $(members)"
echo PASS
