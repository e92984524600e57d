#!/usr/bin/env bash
# F9 with GOBY's own LHA and ZOO, from a fresh start: Alt-F3 picks the format, whose
# default "Update files" runs the program once per marked file; files marked in two
# directories go into one archive, which lsar and lhasa (LZH) or unar (ZOO) read back
# with every file's name and bytes.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
command -v lsar >/dev/null && command -v unar >/dev/null && command -v lhasa >/dev/null ||
    { echo "SKIP: no lsar, unar or lhasa"; exit 0; }

# run_format NUMBER EXTENSION LABEL: one F9 run under that format in a fresh directory.
run_format() {
    local number=$1 extension=$2 label=$3
    local dir
    dir=$(mktemp -d)
    remove_on_exit "$dir"
    mkdir -p "$dir/ALPHA" "$dir/BETA"
    printf 'one\n' >"$dir/ALPHA/one.txt"
    seq 1 3000 >"$dir/ALPHA/numbers.txt"
    printf 'left\n' >"$dir/ALPHA/zeta.txt"
    printf 'three\n' >"$dir/BETA/three.txt"

    start_program "$dir" "$goby"
    wait_for "Make/Update ZIP file: None"
    send M-F3
    wait_for "Archive format:"
    send "$number"
    wait_for "Make/Update $label: None"
    send F4
    wait_for "C:\\BETA\\"
    send Down Enter
    wait_for "Current path: C:\\ALPHA\\"
    wait_for "ZETA.TXT"
    send Enter Enter               # the first two in name order: NUMBERS.TXT, ONE.TXT
    send F4
    wait_for "C:\\BETA\\"
    send Down Down Enter
    wait_for "Current path: C:\\BETA\\"
    wait_for "THREE.TXT"
    send Enter
    send F10
    wait_for "name:"
    send B A C K U P . "$extension" Enter
    wait_for "Make/Update $label: BACKUP.$extension"
    send F9
    wait_for "Ready to begin"
    send Enter
    wait_for "Press any key to continue..."
    send Space
    wait_for "Make/Update $label: BACKUP.$extension"
    quit_goby

    local archive
    archive=$(find "$dir" -name "BACKUP.$extension" | head -1)
    [ -n "$archive" ] || { fail "no BACKUP.$extension was made"; return; }
    local stored
    stored=$(lsar "$archive" | tail -n +2 | LC_ALL=C sort | tr '\n' '|')
    [ "$stored" = "numbers.txt|one.txt|three.txt|" ] || fail "BACKUP.$extension holds: $stored"
    lsar -t "$archive" >/dev/null || fail "lsar -t failed on BACKUP.$extension"
    local out="$dir/READ"
    mkdir -p "$out"
    if [ "$extension" = LZH ]; then
        (cd "$out" && lhasa xq "$archive") || fail "lhasa x failed"
    else
        for name in numbers.txt one.txt three.txt; do
            unar -q -D -o "$out" "$archive" "$name" >/dev/null || fail "unar $name failed"
        done
    fi
    cmp -s "$out/one.txt" "$dir/ALPHA/one.txt" || fail "$extension: one.txt differs"
    cmp -s "$out/numbers.txt" "$dir/ALPHA/numbers.txt" || fail "$extension: numbers.txt differs"
    cmp -s "$out/three.txt" "$dir/BETA/three.txt" || fail "$extension: three.txt differs"
}

run_format 5 LZH "LZH file"
run_format 4 ZOO "ZOO file"
echo PASS
