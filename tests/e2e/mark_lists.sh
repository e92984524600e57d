#!/usr/bin/env bash
# Configurations and mark lists in a real terminal: a configuration named on the
# command line, F5 writing GOBY.MRK, and Alt-F7 reading back what the editor wrote.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

# A text field of the settings record: its length byte, then the capacity in bytes.
field() {
    local text=$1 capacity=$2
    printf "\\$(printf %03o ${#text})%s" "$text"
    head -c $((capacity - ${#text})) /dev/zero
}

# WORK.CFG, saved under ARC (archiver 2) with the archive SAVED.ARC.
{
    head -c 12 /dev/zero; printf '\001'; head -c 7 /dev/zero   # option 13 on
    head -c 5 /dev/zero                                        # attributes
    field "" 25; field 'Y:\ARC.EXE' 25; field "" 25; field "" 25
    field SAVED.ARC 30
    printf '\001'                                              # compression method
    field "" 10                                                # password
    printf '\000\001\000\001\000\000\000\000\001\000\000'      # view flags
    printf '\000\002\000'                                      # move mode, archiver 2
} > "$dir/work.cfg"
[ "$(wc -c < "$dir/work.cfg")" -eq 186 ] || { echo "FAIL: WORK.CFG is not 186 bytes"; exit 1; }

touch "$dir/a long name.txt" "$dir/b.c" "$dir/readme.md"
mkdir "$dir/tools"
# The editor appends a line naming README.MD to the list file it is given.
cat > "$dir/tools/addline" <<'SCRIPT'
#!/bin/sh
printf 'C:\\README.MD\r\n' >> "$1"
SCRIPT
chmod 755 "$dir/tools/addline"

start_program "$dir" env "VISUAL=$dir/tools/addline" "$goby" work
wait_for "Make/Update ARC file: SAVED.ARC"
"${TMUX_CMD[@]}" capture-pane -p -a | grep -qF 'Reading C:\WORK.CFG' ||
    fail "no console line for the configuration read"

# Mark ALONGN~1.TXT and B.C, then F5 and Enter on the name proposed.
send Enter Enter
wait_for "│»»  B.C"
send F5
wait_for 'Name of list file to save to: Default=C:\GOBY.MRK'
send Enter
sleep 0.3
[ "$(cat -v "$dir/GOBY.MRK")" = "$(printf 'C:\\ALONGN~1.TXT^M\nC:\\B.C^M')" ] ||
    fail "GOBY.MRK holds: $(cat -v "$dir/GOBY.MRK")"

# The editor: %ENV, which reads EDIT, which the host gives from VISUAL.
send M-F8
wait_for "Editor file name: Default= None"
"${TMUX_CMD[@]}" send-keys -l "%env"
send Enter
sleep 0.3
send M-F7
wait_for "Press any key to continue..."
send x
wait_for "│»»  README.MD"
row 8 | grep -qF "│»»  ALONGN~1.TXT" || fail "ALONGN~1.TXT lost its mark"
row 9 | grep -qF "│»»  B.C" || fail "B.C lost its mark"
grep -qF 'C:\README.MD' "$dir/GOBY.MRK" || fail "the named list was not kept"

quit_goby
echo PASS
