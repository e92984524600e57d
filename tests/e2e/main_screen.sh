#!/usr/bin/env bash
# The main screen in a real terminal: header texts, function keys that click and
# change nothing, the exit question, the banner, and the terminal restored.
source "$(dirname "$0")/tmux_lib.sh"
goby=$1
dir=$(mktemp -d)
remove_on_exit "$dir"

start_program "$dir" "$goby"
wait_for "<F1>  Help Menu"
wait_for "<F2>   Sort by extension"
wait_for "<F3>   Zip settings"
wait_for "Make/Update ZIP file: None"
screen | sed -n 4p | grep -q "Current path: " || fail "no current path on row 4"
row4=$(screen | sed -n 4p)
[ "${row4:51:12}" = "Files found:" ] || fail "Files found: not at column 52"
# The bar: yellow on blue on row 1 of panel 1.
screen_with_colours | sed -n 8p | grep -qE $'\e\\[(33|93)m\e\\[44m {24}' || fail "no yellow-on-blue bar on row 8"
# PC colour numbers become the terminal's: red header frame, light-blue panel frames.
screen_with_colours | sed -n 1p | grep -qE $'^\e\\[31m' || fail "header frame not red"
screen_with_colours | sed -n 7p | grep -qE $'^\e\\[94m' || fail "panel frame not light blue"

before=$(screen)
send a 7 Tab
send_bytes 1b 5b 39 39 7e 00 1b 5b 3f   # garbage sequences and NUL
"${TMUX_CMD[@]}" send-keys -l "$(head -c 8000 /dev/zero | tr '\0' 'x')"  # a long paste
sleep 0.3
[ "$(screen)" = "$before" ] || fail "keys without commands changed the screen"

# F1: the list in its blue box with the white-on-blue bar; Esc takes it away.
send F1
wait_for "Function keys:"
screen_with_colours | sed -n 5p | grep -qF $'\e[34m╔' || fail "function-key box not blue"
screen_with_colours | sed -n 9p | grep -qF $'\e[97m\e[44m <F1>  This help screen' || fail "no white-on-blue bar in the list"
send PgDn
wait_for "<ALT><F1>  File info"
send Escape
sleep 0.3
[ "$(screen)" = "$before" ] || fail "Esc in the function-key list did not bring the screen back"

send Escape
wait_for "Do you wish to exit?"
wait_for "<Y>es/<N>o"
send n
sleep 0.3
[ "$(screen)" = "$before" ] || fail "answering no did not bring the screen back"

quit_goby Y
[ "$(screen | sed -n 2p)" = "GOBY Ver. 2.02--Menu Front End for PKZIP" ] || fail "no banner at the top"
[ -z "$(screen | sed -n 1p)" ] || fail "first banner line not empty"
echo PASS
