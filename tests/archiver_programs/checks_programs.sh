#!/usr/bin/env bash
# What no tool is trusted with: a write that fails, lies or stores nothing leaves the
# archive as it was and every moved original in place, with a status that is not 0.
. "$(dirname "$0")/programs_lib.sh" "$1"
PKZIP=$PROGRAMS/pkzip ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak
REAL_PATH=$PATH
fingerprint() { md5sum "$@" 2>&1; }

# Stand-in tools, first on PATH: one says 0 and stores nothing, one says 0 over an
# archive it cut short, one over an archive with a byte of a member's data changed, one
# over an archive that lost a member it held before (X.TXT), one fails after cutting it.
# Their test ("arc t") is the real one.
make_stand_ins() {
    rm -rf "$WORK/STUB" && mkdir -p "$WORK/STUB"
    for tool in zip arc; do
        case $1 in
            nothing) body='exit 0' ;;
            cut) body="\"$(command -v $tool)\" \"\$@\" >/dev/null; cut_archives \"\$@\"; exit 0" ;;
            flips) body="\"$(command -v $tool)\" \"\$@\" >/dev/null; flip_byte \"\$@\"; exit 0" ;;
            drops) body="\"$(command -v $tool)\" \"\$@\" >/dev/null; drop_member \"\$@\"; exit 0" ;;
            fails) body='cut_archives "$@"; exit 1' ;;
        esac
        cat >"$WORK/STUB/$tool" <<STUB
#!/bin/sh
[ "\$1" = t ] && exec "$(command -v $tool)" "\$@"
cut_archives() { for a; do case \$a in *.ZIP|*.ARC|*.PAK) [ -f "\$a" ] && truncate -s 60 "\$a";; esac; done; }
# A byte of the first member's data, after its header (ZIP: 30 bytes, name, extra).
flip_byte() { for a; do case \$a in *.ZIP|*.ARC|*.PAK) [ -f "\$a" ] && python3 -c '
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 30 + sum(struct.unpack_from("<HH", data, 26)) if data[:2] == b"PK" else 29
data[at + 1] ^= 0x20
open(sys.argv[1], "wb").write(data)' "\$a";; esac; done; }
drop_member() { for a; do case \$a in *.ZIP|*.ARC|*.PAK) [ -f "\$a" ] && "$(command -v $tool)" $([ $tool = zip ] && echo -d || echo d) "\$a" X.TXT >/dev/null 2>&1;; esac; done; }
$body
STUB
        chmod +x "$WORK/STUB/$tool"
    done
}

make_tree
PATH=$REAL_PATH expect_status 0 "$PKZIP" -u KEEP.ZIP "$WORK/A/X.TXT"
PATH=$REAL_PATH expect_status 0 "$ARC" a KEEP.ARC "$WORK/A/X.TXT"
PATH=$REAL_PATH expect_status 0 "$PKPAK" -l KEEP.PAK "$WORK/A/X.TXT"
before=$(fingerprint KEEP.ZIP KEEP.ARC KEEP.PAK)
for stand_in in nothing cut flips drops fails; do
    make_stand_ins $stand_in
    export PATH="$WORK/STUB:$REAL_PATH"
    make_tree
    lines=("$PKZIP -u KEEP.ZIP" "$ARC m KEEP.ARC" "$PKPAK -ma KEEP.PAK")
    # A new archive has no member to lose.
    [ $stand_in = drops ] || lines+=("$PKZIP -u NEW.ZIP" "$ARC m NEW.ARC")
    for line in "${lines[@]}"; do
        # shellcheck disable=SC2086
        "${line%% *}" ${line#* } "$WORK/A/y.txt" "$WORK/A/SKIP.BAK" </dev/null >"$WORK/out" 2>&1
        status=$?
        [ $status -ne 0 ] || { fail "$stand_in: $line said 0"; cat "$WORK/out"; }
        [ -e "$WORK/A/y.txt" ] && [ -e "$WORK/A/SKIP.BAK" ] || fail "$stand_in: $line deleted an original"
    done
    expect_same "$stand_in: the archives as they were" "$(fingerprint KEEP.ZIP KEEP.ARC KEEP.PAK)" "$before"
    [ -e NEW.ZIP ] || [ -e NEW.ARC ] && fail "$stand_in: a new archive was left" && rm -f NEW.ZIP NEW.ARC
done
export PATH=$REAL_PATH
ls -A | grep -q '^\.goby-stage' && fail "a staging directory was left behind"

# A move update with a newer member of the name in the archive: the member and the
# older original both stay, and the status says that not all was taken.
make_tree
printf 'newer\n' >D.TXT && touch -d '2020-01-02' D.TXT
expect_status 0 "$PKPAK" -l MU.PAK D.TXT
rm D.TXT && printf 'older\n' >"$WORK/A/d.txt" && touch -d '2020-01-01' "$WORK/A/d.txt"
expect_status 1 "$PKPAK" -mu MU.PAK "$WORK/A/d.txt"
expect_output "d.txt: kept"
expect_same "-mu kept the older original" "$(cat "$WORK/A/d.txt")" "older"
expect_same "-mu kept the newer member" "$(cd "$WORK" && rm -rf MUOUT && mkdir MUOUT && cd MUOUT && arc x ../MU.PAK >/dev/null && cat D.TXT)" "newer"
# A file newer than its member is moved.
touch -d '2020-01-03' "$WORK/A/d.txt"
expect_status 0 "$PKPAK" -mu MU.PAK "$WORK/A/d.txt"
[ -e "$WORK/A/d.txt" ] && fail "-mu kept a file it archived"

# An archive that is a link is updated where it points; link, mode and group stay.
mkdir -p real && PATH=$REAL_PATH "$ARC" a real/R.ARC "$WORK/A/X.TXT" >/dev/null
chmod 0640 real/R.ARC && chgrp daemon real/R.ARC 2>/dev/null
group=$(stat -c %G real/R.ARC)
ln -s real/R.ARC L.ARC
expect_status 0 "$ARC" a L.ARC "$WORK/A/y.txt"
[ -L L.ARC ] || fail "the link became a file"
expect_same "updated where it points" "$(lsar real/R.ARC | tail -n +2 | sorted | tr '\n' ' ')" "X.TXT Y.TXT "
expect_same "mode and group kept" "$(stat -c '%a %G' real/R.ARC)" "640 $group"
# New archives get the mode of any new file of the user.
(umask 027 && "$ARC" a U.ARC "$WORK/A/X.TXT" && "$PKPAK" -l U.PAK "$WORK/A/X.TXT" && "$PKZIP" U.ZIP "$WORK/A/X.TXT") >/dev/null
expect_same "new archives 0666 less the umask" "$(stat -c %a U.ARC U.PAK U.ZIP | tr '\n' ' ')" "640 640 640 "

# -k keeps the archive's date; -f with nothing newer says 0 and changes nothing.
touch -d '2001-02-03 04:05' KEEP.ZIP
expect_status 0 "$PKZIP" -k -u KEEP.ZIP "$WORK/A/y.txt"
expect_same "-k kept the date" "$(date -r KEEP.ZIP +%F)" "2001-02-03"
kept=$(fingerprint KEEP.ZIP)
touch -d '2000-01-01' "$WORK/A/y.txt"
expect_status 0 "$PKZIP" -f KEEP.ZIP "$WORK/A/y.txt"
expect_same "-f with nothing newer" "$(fingerprint KEEP.ZIP)" "$kept"

# A delete takes out exactly the members named: the check of the new archive lets
# those go, and only those.
make_tree
LHA=$PROGRAMS/lha
for line in "$PKZIP -d" "$ARC d" "$PKPAK -m" "$LHA d"; do
    case ${line%% *} in *lha) archive=DEL.LZH ;; *arc|*pkpak) archive=DEL.ARC ;; *) archive=DEL.ZIP ;; esac
    rm -f $archive
    case ${line%% *} in
        *pkzip) "$PKZIP" $archive "$WORK/A/X.TXT" "$WORK/A/SKIP.BAK" >/dev/null ;;
        *lha) "$LHA" a $archive "$WORK/A/X.TXT" "$WORK/A/SKIP.BAK" >/dev/null ;;
        *) "$ARC" a $archive "$WORK/A/X.TXT" "$WORK/A/SKIP.BAK" >/dev/null ;;
    esac
    # shellcheck disable=SC2086
    expect_status 0 ${line%% *} ${line#* } $archive X.TXT
    expect_same "$line deleted X.TXT only" "$(lsar $archive | tail -n +2 | tr '\n' ' ')" "SKIP.BAK "
done

# ARC's backup goes beside the archive, never over a file of that name.
mkdir -p deep/er && PATH=$REAL_PATH "$ARC" a deep/er/OLD.ARC "$WORK/A/X.TXT" >/dev/null
old=$(md5sum <deep/er/OLD.ARC)
expect_status 0 "$ARC" ab "$WORK/deep/er/OLD.ARC" "$WORK/A/y.txt"
expect_same "backup beside the archive" "$(md5sum <deep/er/OLD.BAK)" "$old"
ls "$WORK"/*.BAK "${WORK%/*}"/*.BAK 2>/dev/null | grep -v '/A/' && fail "a backup went elsewhere"
printf 'mine\n' >deep/er/OLD.BAK
expect_status 0 "$ARC" ab "$WORK/deep/er/OLD.ARC" "$WORK/A/SKIP.BAK"
expect_output "no backup kept"
expect_same "the user's OLD.BAK" "$(cat deep/er/OLD.BAK)" "mine"
# Unpacking stays inside its directory. Step one: a ZIP's link members are named and
# not made; step two: an ARC member of the same name lands there as a file.
PKUNZIP=$PROGRAMS/pkunzip PKUNPAK=$PROGRAMS/pkunpak
rm -rf outside U && mkdir outside U && printf 'profile\n' >outside/.profile
python3 - "$WORK" <<'PY'
import sys, zipfile
work = sys.argv[1]
def link(z, name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = 0o120777 << 16
    z.writestr(info, target)
with zipfile.ZipFile(work + "/LINKS.ZIP", "w") as z:
    link(z, "OK.TXT", work + "/outside/.profile")
    link(z, "LINKDIR", work + "/outside")
    z.writestr("GOOD.TXT", "good\n")
with zipfile.ZipFile(work + "/CLIMB.ZIP", "w") as z:
    z.writestr("../ESCAPE.TXT", "out\n")
    z.writestr("SUB/../../ESCAPE2.TXT", "out\n")
    z.writestr("IN.TXT", "in\n")
with zipfile.ZipFile(work + "/DIRLINK.ZIP", "w") as z:
    z.writestr("SUB/X.TXT", "through\n")
    z.writestr("\x1b[31mSUB/X.TXT", "through\n")
PY
expect_status 1 "$PKUNZIP" LINKS.ZIP "$WORK/U"
expect_output "OK.TXT: a link"
expect_output "LINKDIR: a link"
[ -n "$(find U -type l)" ] && fail "an unpack made a link"
expect_same "the rest unpacked" "$(cat U/GOOD.TXT)" "good"
printf 'written\n' >OK.TXT && PATH=$REAL_PATH "$ARC" a LINKS.ARC OK.TXT >/dev/null && rm OK.TXT
expect_status 0 "$ARC" x LINKS.ARC "$WORK/U"
expect_same "step two wrote inside" "$(cat U/OK.TXT)" "written"
# A link already there is never written through: kept without o, replaced itself with it.
rm U/OK.TXT && ln -s "$WORK/outside/.profile" U/OK.TXT
expect_status 0 "$ARC" x LINKS.ARC "$WORK/U"
expect_status 0 "$ARC" xo LINKS.ARC "$WORK/U"
expect_same "nothing written outside" "$(cat outside/.profile)" "profile"
[ -L U/OK.TXT ] && fail "x o left the link in place of the member"
rm -rf U/SUB && ln -s "$WORK/outside" U/SUB && ln -s "$WORK/outside" U/$'\e[31mSUB'
expect_status 3 "$PKUNZIP" -o DIRLINK.ZIP "$WORK/U"
expect_output "SUB on its way is a link"
# The part that is a link, from the archive, is shown visibly too.
expect_output "^[[31mSUB on its way is a link"
grep -q $'\e' out && fail "a control byte of a directory's name reached the output"
[ -e outside/X.TXT ] && fail "an unpack wrote through a directory link"
# Names that climb out land inside, their .. parts dropped and named, status 1.
rm -rf U && mkdir U
expect_status 1 "$PKUNZIP" CLIMB.ZIP "$WORK/U"
expect_output "../ESCAPE.TXT: unpacked as ESCAPE.TXT"
expect_output "SUB/../../ESCAPE2.TXT: unpacked as SUB/ESCAPE2.TXT"
[ -e ESCAPE.TXT ] || [ -e ESCAPE2.TXT ] && fail "a climbing name was unpacked outside"
expect_same "unpacked inside" "$(cd U && find . -type f | sorted | tr '\n' ' ')" "./ESCAPE.TXT ./IN.TXT ./SUB/ESCAPE2.TXT "
# The chosen directory may itself be a link.
rm -rf real_out && mkdir real_out && ln -sfn real_out LINKED_OUT
expect_status 0 "$PKUNZIP" CLIMB.ZIP "$WORK/LINKED_OUT" IN.TXT
expect_same "unpacked through the chosen link" "$(cat real_out/IN.TXT)" "in"

# A member that fails its CRC check is named, left nowhere, and replaces nothing.
seq 1 3000 >BIG.TXT && printf 'small\n' >S.TXT
PATH=$REAL_PATH "$ARC" a BAD.ARC BIG.TXT S.TXT >/dev/null && PATH=$REAL_PATH "$PKZIP" BAD.ZIP BIG.TXT S.TXT >/dev/null
cp BAD.ARC BAD.PAK
python3 - BAD.ARC BAD.PAK BAD.ZIP <<'PY'
import sys
for name in sys.argv[1:]:
    data = bytearray(open(name, "rb").read())
    data[100] ^= 0x55  # inside BIG.TXT's data in both formats
    open(name, "wb").write(data)
PY
for line in "$ARC x BAD.ARC" "$PKUNPAK BAD.PAK" "$PKUNZIP BAD.ZIP" "$ARC xo BAD.ARC" "$PKUNZIP -o BAD.ZIP"; do
    rm -rf C1 C2 && mkdir C1 C2 && printf 'mine\n' >C2/BIG.TXT
    for into in C1 C2; do
        # shellcheck disable=SC2086
        ${line%% *} ${line#* } "$WORK/$into" </dev/null >"$WORK/out" 2>&1
        [ $? -ne 0 ] || fail "$line: a CRC failure said 0"
        grep -qE "BIG.TXT: (fails its CRC check|damaged)" "$WORK/out" || fail "$line: BIG.TXT not named"
        expect_same "$line: the good member" "$(cat $into/S.TXT 2>&1)" "small"
    done
    [ -e C1/BIG.TXT ] && fail "$line: a member that failed its CRC was left"
    expect_same "$line: the user's file" "$(cat C2/BIG.TXT)" "mine"
done
ls -A U C1 C2 | grep -q '^\.goby-stage' && fail "a staging directory was left behind"
finish
