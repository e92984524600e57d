#!/usr/bin/env bash
# PKZIP and PKUNZIP with the real zip and unzip.
. "$(dirname "$0")/programs_lib.sh" "$1"
PKZIP=$PROGRAMS/pkzip PKUNZIP=$PROGRAMS/pkunzip
members() { unzip -Z1 "$1" | sorted; }

make_tree
list LUMA.MRK "$WORK/A/X.TXT" "$WORK/A/y.txt" "$WORK/A/Quarterly Report.Txt" "$WORK/A/-rf"

# F9's default line: exactly the marked files, under their host base names.
expect_status 0 "$PKZIP" -u BACKUP.ZIP @LUMA.MRK
expect_same "default line" "$(members BACKUP.ZIP)" "$(printf '%s\n' -rf 'Quarterly Report.Txt' X.TXT y.txt | sorted)"
[ -e "$WORK/A/-rf" ] || fail "the file named -rf is gone"

# Update again with nothing newer: zip's "nothing to do" is no failure.
expect_status 0 "$PKZIP" -u BACKUP.ZIP @LUMA.MRK
# Update takes a newer file, freshen replaces only members.
printf 'changed\n' >"$WORK/A/y.txt"; touch -d '+1 min' "$WORK/A/y.txt"
list MORE.MRK "$WORK/A/y.txt" "$WORK/A/SUB/Z.TXT"
expect_status 0 "$PKZIP" -f BACKUP.ZIP @MORE.MRK
expect_same "freshen adds nothing" "$(members BACKUP.ZIP | grep -c Z.TXT)" "0"
expect_same "freshen replaced y.txt" "$(unzip -p BACKUP.ZIP y.txt)" "changed"
expect_status 0 "$PKZIP" -u BACKUP.ZIP @MORE.MRK
expect_same "update added Z.TXT" "$(members BACKUP.ZIP | grep -c '^Z.TXT$')" "1"
# The move modes of ZIP delete nothing.
[ -e "$WORK/A/y.txt" ] && [ -e "$WORK/A/SUB/Z.TXT" ] || fail "update or freshen deleted a file"

# The exclude list: DOS masks without regard to case (*.BAK also takes old.bak).
list GOBY.EXL '*.BAK'
list ALL.MRK "$WORK/A/*.*"
expect_status 0 "$PKZIP" -u -x@GOBY.EXL EXCL.ZIP @ALL.MRK
expect_same "exclude" "$(members EXCL.ZIP)" "$(printf '%s\n' -rf 'Quarterly Report.Txt' X.TXT y.txt | sorted)"

# Store pathnames: the path below the drive's root (C: is the work directory here).
list TWO.MRK "$WORK/A/X.TXT" "$WORK/B/X.TXT" "$WORK/A/SUB/Z.TXT"
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$PKZIP" -p -u PATHS.ZIP @TWO.MRK
expect_same "store pathnames" "$(members PATHS.ZIP)" "$(printf '%s\n' A/SUB/Z.TXT A/X.TXT B/X.TXT | sorted)"
# Recursion: a mask takes the files below its directory too, with their paths; a
# directory link back to an ancestor is passed over.
list MASK.MRK "$WORK/A/*.TXT"
mkdir -p "$WORK/A/SUB/DEEPER" && printf 'deeper\n' >"$WORK/A/SUB/DEEPER/W.TXT"
ln -s .. "$WORK/A/SUB/DEEPER/up"
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$PKZIP" -r -p RECURSE.ZIP @MASK.MRK
expect_same "recursion" "$(members RECURSE.ZIP)" \
    "$(printf '%s\n' 'A/Quarterly Report.Txt' A/SUB/DEEPER/W.TXT A/SUB/Z.TXT A/X.TXT A/y.txt | sorted)"
rm -r "$WORK/A/SUB/DEEPER"
# Without it the two X.TXT clash: nothing is written.
expect_status 2 "$PKZIP" -u CLASH.ZIP @TWO.MRK
expect_output "Two files would be stored as X.TXT"
[ -e CLASH.ZIP ] && fail "a clash wrote an archive"

# View: the program's own listing, sorted as asked.
expect_status 0 "$PKZIP" -vbn BACKUP.ZIP
expect_output "Quarterly Report.Txt"
expect_same "sorted by name" "$(grep -E '^ +[0-9]+  [0-9]{2}-' out | sed 's/.*  //' | tr '\n' '|')" "-rf|Quarterly Report.Txt|X.TXT|y.txt|Z.TXT|"
expect_status 0 "$PKZIP" -vtrs BACKUP.ZIP
expect_output "Stored"

# A UTF-8 name is marked as one in both headers: other readers show it as it is.
accented=$'h\xc3\xa9llo.txt'
printf 'accent\n' >"$WORK/A/$accented"
expect_status 0 "$PKZIP" UTF.ZIP "$WORK/A/$accented" "$WORK/A/X.TXT"
expect_same "read back by Python's zipfile" "$(python3 -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(" ".join("%s=%s:%d" % (i.filename, z.read(i).decode().strip(), i.flag_bits >> 11 & 1) for i in z.infolist()))' UTF.ZIP)" "$accented=accent:1 X.TXT=upper:0"

# The harms: an empty list, a missing list, a missing file; none runs zip blindly.
: >EMPTY.MRK
expect_status 2 "$PKZIP" -u E.ZIP @EMPTY.MRK
expect_output "List file is empty"
expect_status 2 "$PKZIP" -u E.ZIP @NONE.MRK
[ -e E.ZIP ] && fail "an empty or missing list made an archive"
list GAP.MRK "$WORK/A/X.TXT" "$WORK/A/GONE.TXT"
expect_status 1 "$PKZIP" -u GAP.ZIP @GAP.MRK
expect_output "GONE.TXT: not found"
expect_same "the rest is taken" "$(members GAP.ZIP)" "X.TXT"
# A password with no terminal to ask it on: refused, nothing written.
expect_status 2 "$PKZIP" -s -u PW.ZIP @LUMA.MRK
[ -e PW.ZIP ] && fail "a password line without a terminal wrote an archive"

# Unpack: into a new nested directory, then again with no terminal: nothing is
# overwritten and nothing waits.
expect_status 0 "$PKUNZIP" BACKUP.ZIP "$WORK/OUT/DEEP"
expect_same "unpacked" "$(cd OUT/DEEP && ls -A | sorted)" "$(members BACKUP.ZIP)"
printf 'mine\n' >"$WORK/OUT/DEEP/X.TXT"
expect_status 0 "$PKUNZIP" BACKUP.ZIP "$WORK/OUT/DEEP"
expect_same "kept the user's file" "$(cat OUT/DEEP/X.TXT)" "mine"
expect_status 2 "$PKUNZIP" NONE.ZIP "$WORK/OUT"
expect_status 0 "$PKUNZIP" -t backup.zip
# DOS names that name no host file: an unset variable, a directory that is not there.
expect_unmapped '%NOVAR\B.ZIP' "$PKZIP" -u '%NOVAR\B.ZIP' @LUMA.MRK
expect_unmapped 'OUT\B.ZIP' "$PKZIP" -u 'OUT\B.ZIP' @LUMA.MRK
expect_unmapped 'NEW\SUB' "$PKUNZIP" BACKUP.ZIP 'NEW\SUB'
# An empty line prints the usage.
expect_status 0 "$PKZIP"
expect_output "Usage: PKZIP"
finish
