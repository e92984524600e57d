#!/usr/bin/env bash
# F9 in a real terminal with a recording program as the archiver: two marks from two
# directories, the archive name at F10, F9 and Enter. The program gets its line and
# the list file, its output stays on the normal screen above our wait, and after a key
# the main screen is back exactly as it was.
source "$(dirname "$0")/../e2e/tmux_lib.sh"
demo=$1
dir=$(mktemp -d)
logdir=$(mktemp -d)
remove_on_exit "$dir" "$logdir"

mkdir "$dir/sub"
echo first > "$dir/first.txt"
echo second > "$dir/second.txt"
echo other > "$dir/sub/other.txt"
# The recorder: its line and each line of the "@" file it was handed, on the screen
# and in the log.
cat > "$dir/rec" <<SCRIPT
#!/bin/sh
log='$logdir/log'
cr=\$(printf '\r')
echo "recorder got: \$*"
printf 'line: %s\n' "\$*" > "\$log"
for a in "\$@"; do
  case "\$a" in @*) f=\${a#@} ;; *) continue ;; esac
  while IFS= read -r l; do
    l=\${l%\$cr}
    echo "list: \$l"
    printf 'list: %s\n' "\$l" >> "\$log"
  done < "\$f"
done
SCRIPT
chmod 755 "$dir/rec"

start_program "$dir" "$demo" "'C:\\REC.EXE'" "'C:\\SUB\\OTHER.TXT'"
wait_for "Make/Update ZIP file: None"
wait_for "FIRST.TXT"
send Enter                 # marks FIRST.TXT, the first file of the list
send F10
wait_for "ZIP file name:"
send b a c k u p . z i p Enter
wait_for "Make/Update ZIP file: BACKUP.ZIP"
before=$(screen_with_colours)

send F9
wait_for "Ready to begin ZIP File construction  <ESC>--EXITS"
send Enter
wait_for "Press any key to continue..."
[ "$(alternate_on)" = 0 ] || fail "the run is not on the normal screen"

line=$(sed -n 's/^line: //p' "$logdir/log")
# The list reaches the program as a host-form copy of LUMA.MRK.
case "$line" in "-u BACKUP.ZIP @/"*/LUMA.MRK) ;; *) fail "the archiver got the line: $line" ;; esac
list=$(sed -n 's/^list: //p' "$logdir/log")
[ "$list" = "$(printf '%s\n%s' "$dir/sub/other.txt" "$dir/first.txt")" ] ||
    fail "the list file does not hold the earlier mark, then the one made on the screen: $list"

[ "$(row 1)" = "recorder got: $line" ] || fail "the program's output does not start at the top"
[ "$(row 2)" = "list: $(echo "$list" | sed -n 1p)" ] || fail "the program's list output is not on row 2"
[ -z "$(row 4)" ] || fail "no empty line after the program's output"
[ "$(row 5)" = "Press any key to continue..." ] || fail "the wait text is not below the empty line"
[ -e "$dir/LUMA.MRK" ] && fail "LUMA.MRK is left after the run"

send Space
back=0
for _ in $(seq 50); do
  if [ "$(screen_with_colours)" = "$before" ] && [ "$(alternate_on)" = 1 ]; then back=1; break; fi
  sleep 0.1
done
[ "$back" = 1 ] || fail "after the run the main screen did not come back exactly"

quit_goby
echo PASS
