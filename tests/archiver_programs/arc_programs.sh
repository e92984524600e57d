#!/usr/bin/env bash
# ARC, PKPAK and PKUNPAK with the real arc and unar.
. "$(dirname "$0")/programs_lib.sh" "$1"
ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak PKUNPAK=$PROGRAMS/pkunpak
members() { lsar "$1" | tail -n +2 | sorted; }

make_tree
list LUMA.MRK "$WORK/A/X.TXT" "$WORK/A/y.txt" "$WORK/A/Quarterly Report.Txt" "$WORK/A/-rf"
marked="$(printf '%s\n' -RF QUARTE~1.TXT X.TXT Y.TXT | sorted)"

# F9's default lines: ARC's "a" and PAK's "-l"; names that are not 8.3 go as shown.
for program in ARC PKPAK; do
    if [ $program = ARC ]; then archive=OLD.ARC; expect_status 0 "$ARC" a $archive @LUMA.MRK
    else archive=DATA.PAK; expect_status 0 "$PKPAK" -l $archive @LUMA.MRK; fi
    expect_same "$program default line" "$(members $archive)" "$marked"
    expect_same "$program format" "$(lsar $archive | head -1)" "$archive: ARC"
done
ls -A | grep -q '^\.goby-stage' && fail "a staging directory was left behind"

# Update and freshen.
printf 'newer\n' >"$WORK/A/y.txt"; touch -d '+1 min' "$WORK/A/y.txt"
list MORE.MRK "$WORK/A/y.txt" "$WORK/A/SUB/Z.TXT"
expect_status 0 "$ARC" f OLD.ARC @MORE.MRK
expect_same "freshen adds nothing" "$(members OLD.ARC | grep -c Z.TXT)" "0"
expect_status 0 "$ARC" u OLD.ARC @MORE.MRK
expect_same "update added Z.TXT" "$(members OLD.ARC | grep -c '^Z.TXT$')" "1"
expect_status 0 "$PKPAK" -f DATA.PAK @MORE.MRK

# Move deletes exactly the archived originals.
list MOVE.MRK "$WORK/A/SKIP.BAK" "$WORK/A/old.bak"
expect_status 0 "$ARC" m MOVED.ARC @MOVE.MRK
expect_same "moved" "$(members MOVED.ARC)" "$(printf '%s\n' OLD.BAK SKIP.BAK | sorted)"
expect_same "originals gone, the rest kept" "$(cd A && ls -A | sorted)" "$(printf '%s\n' -rf 'Quarterly Report.Txt' SUB X.TXT y.txt | sorted)"
printf 'again\n' >"$WORK/A/SKIP.BAK"
expect_status 0 "$PKPAK" -mu MOVED.PAK "$WORK/A/SKIP.BAK"
[ -e "$WORK/A/SKIP.BAK" ] && fail "PKPAK -mu kept the original"

# The harms: an empty list with a move, a missing file; nothing of the directory goes.
: >EMPTY.MRK
expect_status 2 "$ARC" m E.ARC @EMPTY.MRK
expect_output "List file is empty"
[ -e LUMA.MRK ] && [ ! -e E.ARC ] || fail "an empty list moved files or made an archive"
list GAP.MRK "$WORK/A/X.TXT" "$WORK/A/GONE.TXT"
expect_status 1 "$ARC" a GAP.ARC @GAP.MRK
expect_output "GONE.TXT: not found"
# A file of 4 GB (sparse: no disk is used) would be stored with its size cut, and pass
# arc's own test: it is left out and named, the rest is archived.
truncate -s 4G "$WORK/A/HUGE.BIN"
expect_status 1 "$ARC" a BIG.ARC "$WORK/A/HUGE.BIN" "$WORK/A/X.TXT"
expect_output "HUGE.BIN: 4 GB or more, which an ARC archive cannot hold"
expect_same "the rest archived" "$(members BIG.ARC)" "X.TXT"
expect_status 2 "$PKPAK" -l BIG.PAK "$WORK/A/HUGE.BIN"
[ -e BIG.PAK ] && fail "an archive was made of nothing"
rm "$WORK/A/HUGE.BIN"

# Unpack, then again with no terminal over the files: arc is never left asking.
expect_status 0 "$ARC" x OLD.ARC "$WORK/OUT/DEEP"
expect_same "unpacked" "$(cd OUT/DEEP && ls -A | sorted)" "$(members OLD.ARC)"
printf 'mine\n' >"$WORK/OUT/DEEP/X.TXT"
expect_status 0 timeout 20 "$ARC" x OLD.ARC "$WORK/OUT/DEEP"
expect_same "kept the user's file" "$(cat OUT/DEEP/X.TXT)" "mine"
expect_status 0 "$PKUNPAK" DATA.PAK "$WORK/PAKOUT"
expect_same "PKUNPAK" "$(cd PAKOUT && ls -A | sorted)" "$marked"
# Listing (Ctrl-F10's line).
expect_status 0 "$ARC" v OLD.ARC
expect_output "QUARTE~1.TXT"
expect_status 0 "$PKPAK" -v DATA.PAK
expect_output "X.TXT"
# DOS names that name no host file: an unset variable, a directory that is not there.
expect_unmapped '%NOVAR\B.ARC' "$ARC" a '%NOVAR\B.ARC' @LUMA.MRK
expect_unmapped 'OUT\B.PAK' "$PKPAK" -l 'OUT\B.PAK' @LUMA.MRK
expect_unmapped 'NEW\SUB' "$ARC" x OLD.ARC 'NEW\SUB'
expect_unmapped 'NEW\SUB' "$PKUNPAK" DATA.PAK 'NEW\SUB'
expect_status 0 "$ARC"
expect_output "Usage: ARC"
finish
