#!/usr/bin/env bash
# Ctrl-F10 over a ZIP whose member names hold terminal commands (a new window title,
# a cleared screen, a clipboard write): the listing shows them as text, the pane keeps
# its title and the rows above stay.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
command -v unzip >/dev/null || { echo "SKIP: no unzip"; exit 0; }
dir=$(mktemp -d)
remove_on_exit "$dir"
python3 - "$dir/BACKUP.ZIP" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("\x1b]0;PWNED\x07\x1b[2J\x1b]52;c;SGVsbG8=\x07EVIL.TXT", "evil\n")
    z.writestr("AFTER.TXT", "after\n")
PY

start_program "$dir" "$goby"
wait_for "BACKUP.ZIP"
"${TMUX_CMD[@]}" select-pane -T "before the listing"
send F10
wait_for "ZIP file name:"
send B A C K U P . Z I P Enter
wait_for "Make/Update ZIP file: BACKUP.ZIP"
send C-F10
wait_for "Press any key to continue..."
shown=$("${TMUX_CMD[@]}" capture-pane -p -J)
grep -qF 'Searching ZIP:' <<<"$shown" || fail "the rows above the name were cleared"
grep -qF '^[]0;PWNED^G^[[2J^[]52;c;SGVsbG8=^GEVIL.TXT' <<<"$shown" || fail "the name is not shown as text"
grep -qF 'AFTER.TXT' <<<"$shown" || fail "the listing stopped at the name"
title=$("${TMUX_CMD[@]}" display-message -p '#{pane_title}')
[ "$title" = "before the listing" ] || fail "the pane's title became: $title"
send Space
wait_for "Make/Update ZIP file: BACKUP.ZIP"
quit_goby
echo PASS
