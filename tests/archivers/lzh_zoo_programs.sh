#!/usr/bin/env bash
# LHA with the real jlha and lhasa; ZOO with lsar and unar over an archive the test
# writes itself ($2: a stored-only ZOO writer).
. "$(dirname "$0")/programs_lib.sh" "$1"
ZOO_WRITER=$2
LHA=$PROGRAMS/lha ZOO=$PROGRAMS/zoo
members() { lsar "$1" | tail -n +2 | sorted; }

make_tree
# jlha's NAME.bak beside the archive is the user's here: it must survive every run.
printf 'the user'"'"'s\n' >SRC.bak
list LUMA.MRK "$WORK/A/X.TXT" "$WORK/A/y.txt" "$WORK/A/Quarterly Report.Txt" "$WORK/A/-rf"
expect_status 0 "$LHA" u SRC.LZH @LUMA.MRK
expect_same "LHA update" "$(members SRC.LZH)" "$(printf '%s\n' -rf 'Quarterly Report.Txt' X.TXT y.txt | sorted)"
# The per-file run of the builder: one name after the head.
expect_status 0 "$LHA" u SRC.LZH "$WORK/A/SUB/Z.TXT"
expect_same "per-file update added Z.TXT" "$(members SRC.LZH | grep -c '^Z.TXT$')" "1"
printf 'newer\n' >"$WORK/A/y.txt"; touch -d '+1 min' "$WORK/A/y.txt"
expect_status 0 "$LHA" f SRC.LZH "$WORK/A/y.txt" "$WORK/B/X.TXT"
expect_same "freshen adds nothing new" "$(members SRC.LZH | wc -l)" "5"
expect_same "the user's .bak" "$(cat SRC.bak)" "the user's"
ls -A | grep -q '^\.goby-stage' && fail "a staging directory was left behind"
# A run removes what runs killed before their end staged beside the archive, never
# what a live run stages.
( exit 0 ) & dead=$!
wait "$dead"
mkdir -p ".goby-stage-$dead-aaaaaa/A" ".goby-stage-$$-bbbbbb"
printf 'x\n' >".goby-stage-$dead-aaaaaa/A/X.TXT"
expect_status 0 "$LHA" u SRC.LZH "$WORK/A/X.TXT"
[ -e ".goby-stage-$dead-aaaaaa" ] && fail "a dead run's staging directory stayed"
[ -d ".goby-stage-$$-bbbbbb" ] || fail "a live run's staging directory was removed"
rmdir ".goby-stage-$$-bbbbbb"
# Store pathnames.
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$LHA" u p PATHS.LZH "$WORK/A/X.TXT" "$WORK/B/X.TXT"
expect_same "pathnames" "$(members PATHS.LZH)" "$(printf '%s\n' A/X.TXT B/X.TXT | sorted)"
expect_status 2 "$LHA" u CLASH.LZH "$WORK/A/X.TXT" "$WORK/B/X.TXT"
# Move: exactly the archived originals go.
expect_status 0 "$LHA" m MOVED.LZH "$WORK/A/SKIP.BAK"
[ -e "$WORK/A/SKIP.BAK" ] && fail "LHA m kept the original"
[ -e "$WORK/A/old.bak" ] || fail "LHA m deleted a file it was not given"
# The harms: an empty list, a missing file (jlha itself says 0 to both).
: >EMPTY.MRK
expect_status 2 "$LHA" u E.LZH @EMPTY.MRK
[ -e E.LZH ] && fail "an empty list made an archive"
expect_status 1 "$LHA" u GAP.LZH "$WORK/A/X.TXT" "$WORK/A/GONE.TXT"
expect_output "GONE.TXT: not found"
# List, unpack (again with no terminal: nothing overwritten, nothing waits), help.
expect_status 0 "$LHA" v SRC.LZH
expect_output "Quarterly Report.Txt"
expect_status 0 "$LHA" e SRC.LZH "$WORK/OUT/DEEP"
expect_same "unpacked with the stored names" "$(cd OUT/DEEP && ls -A | sorted)" "$(members SRC.LZH)"
printf 'mine\n' >"$WORK/OUT/DEEP/X.TXT"
expect_status 0 timeout 30 "$LHA" e SRC.LZH "$WORK/OUT/DEEP"
expect_same "kept the user's file" "$(cat OUT/DEEP/X.TXT)" "mine"
expect_status 0 "$LHA" h
expect_output "Usage: LHA"
# DOS names that name no host file: an unset variable, a directory that is not there.
expect_unmapped '%NOVAR\B.LZH' "$LHA" u '%NOVAR\B.LZH' @LUMA.MRK
expect_unmapped 'OUT\B.LZH' "$LHA" u 'OUT\B.LZH' "$WORK/A/X.TXT"
expect_unmapped 'NEW\SUB' "$LHA" e SRC.LZH 'NEW\SUB'

# ZOO: lists, tests and unpacks; writing is refused and changes nothing.
"$ZOO_WRITER" SRC.ZOO "$WORK/A/X.TXT" "$WORK/A/y.txt"
before=$(md5sum SRC.ZOO)
expect_status 0 "$ZOO" v SRC.ZOO
expect_output "y.txt"
expect_status 0 "$ZOO" e SRC.ZOO "$WORK/ZOUT/DEEP"
expect_same "ZOO unpacked" "$(cd ZOUT/DEEP && ls -A | sorted)" "$(printf '%s\n' X.TXT y.txt | sorted)"
for line in "a SRC.ZOO $WORK/A/X.TXT" "u SRC.ZOO $WORK/A/X.TXT" "aM SRC.ZOO $WORK/A/X.TXT" "D SRC.ZOO X.TXT"; do
    # shellcheck disable=SC2086
    expect_status 2 "$ZOO" $line
    expect_output "nothing on this system creates or changes ZOO archives"
done
expect_same "ZOO archive unchanged" "$(md5sum SRC.ZOO)" "$before"
[ -e "$WORK/A/X.TXT" ] || fail "a refused ZOO move deleted the file"
expect_status 2 "$ZOO" a NEW.ZOO "$WORK/A/X.TXT"
[ -e NEW.ZOO ] && fail "a refused ZOO line made an archive"
expect_unmapped 'OUT\SRC.ZOO' "$ZOO" e 'OUT\SRC.ZOO'
expect_unmapped 'NEW\SUB' "$ZOO" e SRC.ZOO 'NEW\SUB'
finish
