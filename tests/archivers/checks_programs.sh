#!/usr/bin/env bash
# What no tool is trusted with: a write that fails, lies or stores nothing leaves the
# archive as it was and every moved original in place, with a status that is not 0.
. "$(dirname "$0")/programs_lib.sh" "$1"
PKZIP=$PROGRAMS/pkzip ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak
REAL_PATH=$PATH
fingerprint() { md5sum "$@" 2>&1; }

# Stand-in tools, first on PATH: one says 0 and stores nothing, one says 0 over an
# archive it cut short, one over an archive with a byte of a member's data changed, one
# fails after cutting it. Their test ("arc t") is the real one.
make_stand_ins() {
    rm -rf "$WORK/STUB" && mkdir -p "$WORK/STUB"
    for tool in zip arc; do
        case $1 in
            nothing) body='exit 0' ;;
            cut) body="\"$(command -v $tool)\" \"\$@\" >/dev/null; cut_archives \"\$@\"; exit 0" ;;
            flips) body="\"$(command -v $tool)\" \"\$@\" >/dev/null; flip_byte \"\$@\"; exit 0" ;;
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
for stand_in in nothing cut flips fails; do
    make_stand_ins $stand_in
    export PATH="$WORK/STUB:$REAL_PATH"
    make_tree
    for line in "$PKZIP -u KEEP.ZIP" "$ARC m KEEP.ARC" "$PKPAK -ma KEEP.PAK" "$PKZIP -u NEW.ZIP" "$ARC m NEW.ARC"; do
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
finish
