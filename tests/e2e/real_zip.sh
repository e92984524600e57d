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

# An encrypted member's password is asked on the terminal, never echoed; a wrong one is
# said so and asked again. Both encryptions, archives of 7-Zip.
if command -v 7z >/dev/null; then
    programs=$(dirname "$goby")/libexec/goby
    printf 'secret data\n' >"$dir/PLAIN.TXT"
    (cd "$dir" && 7z a -tzip -mem=AES256 -pcorrect AES.ZIP PLAIN.TXT >/dev/null &&
        7z a -tzip -mem=ZipCrypto -pcorrect CRYPT.ZIP PLAIN.TXT >/dev/null) || fail "7z failed"
    for archive in AES CRYPT; do
        new_server
        start_program "$dir" "$programs/pkunzip" "$archive.ZIP" "$dir/OUT-$archive"
        wait_for "PLAIN.TXT is encrypted; its password:"
        send wrong Enter
        wait_for "That password is not its own. PLAIN.TXT is encrypted; its password:"
        send correct Enter
        wait_for_exit
        [ "$(exit_code)" = 0 ] || fail "$archive: PKUNZIP ended with $(exit_code)"
        terminal_is_sane || fail "$archive: terminal modes not restored"
        screen | grep -qE "wrong|correct" && fail "$archive: a password was echoed"
        cmp -s "$dir/PLAIN.TXT" "$dir/OUT-$archive/PLAIN.TXT" || fail "$archive: unpacked otherwise"
    done
    # The test too, where Enter alone gives up: the member is named, status 3.
    new_server
    start_program "$dir" "$programs/pkunzip" -t AES.ZIP
    wait_for "PLAIN.TXT is encrypted; its password:"
    send Enter
    wait_for_exit
    [ "$(exit_code)" = 3 ] || fail "a test given no password ended with $(exit_code)"
    screen | grep -q "PLAIN.TXT: encrypted" || fail "the member given no password is not named"
    # PKZIP -s: zip asks the password twice; the test of the new archive asks it once
    # more, and a wrong one there leaves no archive.
    for answer in pw wrong; do
        new_server
        start_program "$dir" "$programs/pkzip" -s "SECRET-$answer.ZIP" PLAIN.TXT
        wait_for "Enter password:" && send pw Enter
        wait_for "Verify password:" && send pw Enter
        wait_for "To test the new archive, the password of PLAIN.TXT:"
        send "$answer" Enter
        [ "$answer" = wrong ] && wait_for "That password is not its own." && send Enter
        wait_for_exit
        if [ "$answer" = pw ]; then
            [ "$(exit_code)" = 0 ] || fail "PKZIP -s ended with $(exit_code)"
            7z t -ppw "$dir/SECRET-pw.ZIP" >/dev/null || fail "SECRET-pw.ZIP fails 7z's test"
        else
            [ "$(exit_code)" = 3 ] || fail "PKZIP -s with a wrong password ended with $(exit_code)"
            [ -e "$dir/SECRET-wrong.ZIP" ] && fail "an archive failing its test was made"
        fi
    done
fi
echo PASS
