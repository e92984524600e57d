#!/usr/bin/env bash
# LHA and ZOO write, read and unpack their archives themselves; lhasa, 7z, lsar and unar
# read back every archive the programs write. $2: a stored-only ZOO writer of the test's
# own, for an archive the programs did not write.
. "$(dirname "$0")/programs_lib.sh" "$1"
ZOO_WRITER=$2
LHA=$PROGRAMS/lha ZOO=$PROGRAMS/zoo
lzh_members() { lsar "$1" | tail -n +2 | sorted; }
zoo_members() { lsar "$1" | tail -n +2 | sorted; }
# same_tree DIR1 DIR2: the same names and bytes.
same_tree() { diff -r "$1" "$2" >/dev/null; }
# An LZH archive with stored members under any names: lzh_crafted ARCHIVE NAME CONTENT...
lzh_crafted() {
    python3 - "$@" <<'PY'
import struct, sys
from lzh_sums import crc16
out = b""
args = sys.argv[2:]
for name, content in zip(args[::2], args[1::2]):
    name, content = name.encode(), content.encode()
    # As LHA programs store a path: its directory apart, 0xFF between its parts.
    directory, _, leaf = name.rpartition(b"/")
    ext = struct.pack("<HB", 5, 0) + b"\0\0" + struct.pack("<HB", 3 + len(leaf), 1) + leaf
    if directory or name.startswith(b"/"):
        directory = directory.replace(b"/", b"\xff") + b"\xff"
        ext += struct.pack("<HB", 3 + len(directory), 2) + directory
    head = struct.pack("<H", 0) + b"-lh0-" + struct.pack("<IIIBBH", len(content), len(content),
                                                         1700000000, 0x20, 2, crc16(content))
    head += b"U" + ext + struct.pack("<H", 0)
    head = struct.pack("<H", len(head)) + head[2:]
    crc = crc16(head)
    head = head[:27] + struct.pack("<H", crc) + head[29:]
    out += head + content
open(sys.argv[1], "wb").write(out + b"\0")
PY
}

make_tree
printf 'h\xc3\xa9llo\n' >"$WORK/A/h$(printf '\xc3\xa9')llo.txt"
printf '\xce\xba\xce\xb1\n' >"$WORK/A/$(printf '\xce\xba\xce\xb1').txt"
seq 1 30000 >"$WORK/A/numbers.txt"
head -c 70000 /dev/urandom >"$WORK/A/noise.bin"
names=(X.TXT y.txt "Quarterly Report.Txt" -rf "h$(printf '\xc3\xa9')llo.txt" "$(printf '\xce\xba\xce\xb1').txt" numbers.txt noise.bin)
list LUMA.MRK "${names[@]/#/$WORK/A/}"
printf '%s\n' "${names[@]}" | sorted >expected.txt

# Every reader sees the names whole and the bytes as they were.
expect_status 0 "$LHA" a SRC.LZH @LUMA.MRK
expect_same "lsar names" "$(lzh_members SRC.LZH)" "$(cat expected.txt)"
expect_same "7z names" "$(7z l -slt SRC.LZH | sed -n 's/^Path = //p' | tail -n +2 | sorted)" "$(cat expected.txt)"
expect_status 0 lhasa t SRC.LZH
mkdir LX && (cd LX && lhasa x ../SRC.LZH >/dev/null) || fail "lhasa x"
mkdir ZX && (cd ZX && 7z x ../SRC.LZH >/dev/null) || fail "7z x"
mkdir UX && unar -q -D -o UX SRC.LZH >/dev/null || fail "unar"
mkdir REF && for n in "${names[@]}"; do cp -p "A/$n" REF/; done
# Made on Unix, the names keep their case also in lhasa.
for dir in LX ZX UX; do same_tree REF $dir || fail "$dir: not the files' names and bytes"; done
expect_status 0 "$LHA" v SRC.LZH
expect_output "-lh5-"
expect_output "Quarterly Report.Txt"
expect_status 0 "$LHA" t SRC.LZH

# Freshen replaces a newer file's content; an older one leaves its member as it is.
printf 'newer\n' >"$WORK/A/y.txt"; touch -d '+1 min' "$WORK/A/y.txt"
expect_status 0 "$LHA" f SRC.LZH "$WORK/A/y.txt" "$WORK/B/X.TXT"
rm -rf FX && mkdir FX && (cd FX && lhasa xq ../SRC.LZH y.txt)
expect_same "freshened content" "$(cat FX/y.txt)" "newer"
expect_same "freshen adds nothing new" "$(lzh_members SRC.LZH)" "$(cat expected.txt)"
before=$(md5sum <SRC.LZH)
expect_status 0 "$LHA" u SRC.LZH "$WORK/A/X.TXT"
expect_output "not newer than its member"
expect_same "an update with nothing newer" "$(md5sum <SRC.LZH)" "$before"

# An unreadable file: named, the archive byte for byte as it was.
expect_status 1 "$LHA" u SRC.LZH /proc/self/mem
expect_output "cannot be read"
expect_same "archive after an unreadable file" "$(md5sum <SRC.LZH)" "$before"
ls -A | grep -q '^\.goby-' && fail "a temporary file was left behind"

# A name of a dead run's temporary proves nothing: the user's tree of that name stays.
( exit 0 ) & dead=$!
wait "$dead"
mkdir -p ".goby-stage-$dead-aaaaaa/A"
printf 'x\n' >".goby-stage-$dead-aaaaaa/A/X.TXT"
expect_status 0 "$LHA" u SRC.LZH "$WORK/A/X.TXT"
[ -e ".goby-stage-$dead-aaaaaa/A/X.TXT" ] || fail "a tree named as a dead run's stage was removed"
rm -r ".goby-stage-$dead-aaaaaa"

# Store pathnames; two files of one name are refused, both kept.
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$LHA" u p PATHS.LZH "$WORK/A/X.TXT" "$WORK/B/X.TXT"
expect_same "pathnames" "$(lzh_members PATHS.LZH)" "$(printf '%s\n' A/X.TXT B/X.TXT | sorted)"
expect_status 2 "$LHA" m CLASH.LZH "$WORK/A/X.TXT" "$WORK/B/X.TXT"
[ -e "$WORK/A/X.TXT" ] && [ -e "$WORK/B/X.TXT" ] && [ ! -e CLASH.LZH ] || fail "two files of one name"

# Move: an original goes once the archive holds it; one older than its member stays.
expect_status 0 "$LHA" m MOVED.LZH "$WORK/A/SKIP.BAK"
[ -e "$WORK/A/SKIP.BAK" ] && fail "LHA m kept the original"
[ -e "$WORK/A/old.bak" ] || fail "LHA m deleted a file it was not given"
mkdir -p NEWER && printf 'newer member\n' >NEWER/D.TXT
expect_status 0 "$LHA" a HELD.LZH NEWER/D.TXT
printf 'older file\n' >"$WORK/B/D.TXT"; touch -d '-1 day' "$WORK/B/D.TXT"
expect_status 1 "$LHA" m HELD.LZH "$WORK/B/D.TXT"
expect_output "kept"
[ -e "$WORK/B/D.TXT" ] || fail "a move deleted a file the archive does not hold"
rm -rf HX && mkdir HX && (cd HX && lhasa xq ../HELD.LZH)
expect_same "the newer member stays" "$(cat HX/D.TXT)" "newer member"

# An archive that is a link is written where it points; its mode stays, a new archive
# gets the mode any new file of the user's gets.
mkdir -p REAL && cp SRC.LZH REAL/R.LZH && chmod 640 REAL/R.LZH && ln -s REAL/R.LZH L.LZH
expect_status 0 "$LHA" a L.LZH "$WORK/A/old.bak"
[ -L L.LZH ] || fail "the link to the archive was replaced"
lzh_members REAL/R.LZH | grep -qx old.bak || fail "the archive the link points to was not updated"
expect_same "the archive's mode" "$(stat -c %a REAL/R.LZH)" "640"
(umask 027 && "$LHA" a MODE.LZH "$WORK/A/old.bak" >/dev/null)
expect_same "a new archive's mode" "$(stat -c %a MODE.LZH)" "640"

# Two marked files of one name under a move, one run each as F9 makes them: the
# second stays, so the first one's content is not lost.
printf 'first\n' >"$WORK/A/TWIN.TXT"; printf 'second\n' >"$WORK/B/TWIN.TXT"
touch -d '+1 hour' "$WORK/B/TWIN.TXT"
expect_status 0 "$LHA" m TWINS.LZH "$WORK/A/TWIN.TXT"
expect_status 1 "$LHA" m TWINS.LZH "$WORK/B/TWIN.TXT"
[ -e "$WORK/B/TWIN.TXT" ] || fail "the second of two files of one name was deleted"
rm -rf TX && mkdir TX && (cd TX && lhasa xq ../TWINS.LZH)
expect_same "the first twin's content" "$(cat TX/TWIN.TXT)" "first"

# The harms of an empty list or a missing file.
: >EMPTY.MRK
expect_status 2 "$LHA" u E.LZH @EMPTY.MRK
[ -e E.LZH ] && fail "an empty list made an archive"
expect_status 1 "$LHA" u GAP.LZH "$WORK/A/X.TXT" "$WORK/A/GONE.TXT"
expect_output "GONE.TXT: not found"

# Delete, then unpack into a new directory and again over the user's own file.
cp SRC.LZH DEL.LZH
expect_status 0 "$LHA" d DEL.LZH noise.bin "*.TXT"
expect_same "deleted" "$(lzh_members DEL.LZH)" "$(grep -v -e noise.bin -e '\.[Tt][Xx][Tt]$' expected.txt)"
expect_status 0 "$LHA" e SRC.LZH "$WORK/OUT/DEEP"
expect_same "unpacked with the stored names" "$(cd OUT/DEEP && ls -A | sorted)" "$(cat expected.txt)"
printf 'mine\n' >"$WORK/OUT/DEEP/X.TXT"
printf 'half\n' >"$WORK/OUT/DEEP/.goby-stage-$dead-part-0"
expect_status 0 timeout 30 "$LHA" e SRC.LZH "$WORK/OUT/DEEP"
expect_same "kept the user's file" "$(cat OUT/DEEP/X.TXT)" "mine"
[ -e "$WORK/OUT/DEEP/.goby-stage-$dead-part-0" ] || fail "a file named as a dead run's part was removed"
rm "$WORK/OUT/DEEP/.goby-stage-$dead-part-0"
expect_status 0 "$LHA" h
expect_output "Usage: LHA"
# DOS names that name no host file: an unset variable, a directory that is not there.
expect_unmapped '%NOVAR\B.LZH' "$LHA" u '%NOVAR\B.LZH' @LUMA.MRK
expect_unmapped 'OUT\B.LZH' "$LHA" u 'OUT\B.LZH' "$WORK/A/X.TXT"
expect_unmapped 'NEW\SUB' "$LHA" e SRC.LZH 'NEW\SUB'

# Damage: a flipped byte fails its CRC and is not left under its name, nor does it
# replace a file; a cut-off archive and a lost header are named.
cp SRC.LZH FLIP.LZH
python3 - <<'PY'
data = bytearray(open("FLIP.LZH", "rb").read())
at = data.index(b"30000") if b"30000" in data else len(data) // 2
data[len(data) // 2] ^= 0x55
open("FLIP.LZH", "wb").write(bytes(data))
PY
rm -rf DX && mkdir DX
expect_status 3 "$LHA" e FLIP.LZH "$WORK/DX"
expect_output "fails its CRC check"
damaged=$(sed -n 's/^LHA: \(.*\): damaged (fails its CRC check).*/\1/p' out)
[ -n "$damaged" ] && [ -e "DX/$damaged" ] && fail "a member failing its CRC was left as DX/$damaged"
grep -q "^Unpacked $damaged\$" out && fail "a damaged member was reported unpacked"
head -c $(($(stat -c %s SRC.LZH) - 3000)) SRC.LZH >CUT.LZH
expect_status 3 "$LHA" e CUT.LZH "$WORK/CX"
expect_output "cut off"
expect_status 3 "$LHA" t CUT.LZH
python3 - <<'PY'
data = bytearray(open("SRC.LZH", "rb").read())
second = data.index(b"-lh", 10) - 2
data[second + 2] = ord("x")
open("LOST.LZH", "wb").write(bytes(data))
PY
expect_status 3 "$LHA" v LOST.LZH
expect_output "no LZH header"

# MacLHA wraps a member's data in a MacBinary header (its name and date those of the
# member, data fork and padding to 128 bytes): unpacked and tested as lhasa does, the
# data fork alone. The same bytes under another name are a MacBinary file, kept whole.
for case in HELLO.TXT:250 OTHER.BIN:384; do
    stored=${case%:*}
    python3 - "$stored" <<'PY'
import calendar, struct, sys
from lzh_sums import crc16
fork = b"Hello from the data fork\n" * 10
wrapper = bytearray(128)
wrapper[1] = len(b"HELLO.TXT")
wrapper[2:11] = b"HELLO.TXT"
wrapper[65:73] = b"TEXTttxt"
struct.pack_into(">II", wrapper, 83, len(fork), 0)
struct.pack_into(">I", wrapper, 95, calendar.timegm((2020, 1, 1, 12, 0, 0)) + 2082844800)
data = bytes(wrapper) + fork + bytes(-len(fork) % 128)
name = sys.argv[1].encode()
dos_time = (12 << 11) | (((2020 - 1980) << 9 | 1 << 5 | 1) << 16)
body = (b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), dos_time, 0x20, 1) +
        bytes([len(name)]) + name + struct.pack("<H", crc16(data)) + b"m" + b"\0\0")
open("MAC.LZH", "wb").write(bytes([len(body), sum(body) & 0xFF]) + body + data + b"\0")
PY
    rm -rf MAC && mkdir MAC
    expect_status 0 "$LHA" t MAC.LZH
    expect_status 0 "$LHA" e MAC.LZH "$WORK/MAC"
    rm -rf MACREF && mkdir MACREF && (cd MACREF && lhasa xq ../MAC.LZH)
    cmp -s "MAC/$stored" "MACREF/$stored" || fail "$stored: unpacked otherwise than by lhasa"
    expect_same "$stored unpacked" "$(stat -c %s "MAC/$stored")" "${case#*:}"
done

# Unpacking stays inside its directory: a leading "/" and ".." parts are dropped and
# named (status 1, as unzip gives), a link is not written through.
lzh_crafted CLIMB.LZH "../EVIL.TXT" evil "OK.TXT" fine "/tmp/ABS.TXT" abs
mkdir -p IN && expect_status 1 "$LHA" e CLIMB.LZH "$WORK/IN"
[ -e EVIL.TXT ] || [ -e /tmp/ABS.TXT ] && fail "a member climbed out"
expect_output "../EVIL.TXT: unpacked as EVIL.TXT"
expect_output "/tmp/ABS.TXT: unpacked as tmp/ABS.TXT"
expect_same "the members unpacked inside" "$(cat IN/OK.TXT IN/EVIL.TXT IN/tmp/ABS.TXT)" \
    "fineevilabs"
printf 'outside\n' >OUTSIDE.TXT
rm -rf LINKED && mkdir LINKED && ln -s "$WORK/OUTSIDE.TXT" LINKED/OK.TXT
expect_status 1 "$LHA" e CLIMB.LZH "$WORK/LINKED"
expect_same "not written through a link" "$(cat OUTSIDE.TXT)" "outside"
# A link in a member's place is kept and named, or with S replaced itself.
expect_output "OK.TXT: exists; kept"
[ -L LINKED/OK.TXT ] || fail "LHA e replaced a link it was not asked to"
printf 'zoo\n' >OK.TXT && expect_status 0 "$ZOO" a LINKED.ZOO "$WORK/OK.TXT" && rm OK.TXT
expect_status 0 "$ZOO" eS LINKED.ZOO "$WORK/LINKED"
[ -L LINKED/OK.TXT ] && fail "ZOO eS left the link in the member's place"
expect_same "the member in the link's place" "$(cat LINKED/OK.TXT)" "zoo"
expect_same "still not written through" "$(cat OUTSIDE.TXT)" "outside"
# A directory below the destination that is a link to elsewhere is not entered.
mkdir -p ELSEWHERE && ln -s "$WORK/ELSEWHERE" LINKED/SUB
lzh_crafted DEEPLINK.LZH "SUB/IN.TXT" inside
expect_status 1 "$LHA" e DEEPLINK.LZH "$WORK/LINKED"
expect_output "SUB/IN.TXT: SUB on its way is a link or not a directory; not unpacked"
[ -e ELSEWHERE/IN.TXT ] && fail "unpacked through a linked directory"
# The chosen directory itself may be a link.
mkdir -p TARGET && ln -s "$WORK/TARGET" VIA
expect_status 0 "$LHA" e DEEPLINK.LZH "$WORK/VIA"
expect_same "unpacked into a linked destination" "$(cat TARGET/SUB/IN.TXT)" "inside"

# A name given twice: the first member is unpacked, the second named; a name with
# control bytes is unpacked under its stored bytes and shown visibly.
lzh_crafted DOUBLE.LZH "SAME.TXT" one "SAME.TXT" two "$(printf 'BELL\aX.TXT')" bell
rm -rf DBL && mkdir DBL && expect_status 1 "$LHA" e DOUBLE.LZH "$WORK/DBL"
expect_output "SAME.TXT: a second member of that name; not unpacked"
expect_output "Unpacked BELL^GX.TXT"
expect_same "the first of two members unpacked" "$(cat DBL/SAME.TXT)" "one"
expect_same "the control byte kept" "$(cat "DBL/$(printf 'BELL\aX.TXT')")" "bell"

# A damaged member: test and unpack alike fail, and nothing stands under its name.
lzh_crafted BAD.LZH "GOOD.TXT" good "BAD.TXT" "bad data"
python3 - <<'PY'
data = bytearray(open("BAD.LZH", "rb").read())
data[data.index(b"bad data")] ^= 0x20
open("BAD.LZH", "wb").write(bytes(data))
PY
expect_status 3 "$LHA" t BAD.LZH
expect_output "BAD.TXT: damaged"
rm -rf BX && mkdir BX && expect_status 3 "$LHA" e BAD.LZH "$WORK/BX"
expect_same "the sound member alone unpacked" "$(ls -A BX)" "GOOD.TXT"

# A method no reader here knows is named as such, in the test and the unpacking.
lzh_crafted ODD.LZH "ODD.TXT" odd "PLAIN.TXT" plain
python3 - <<'PY'
import struct
from lzh_sums import crc16
data = bytearray(open("ODD.LZH", "rb").read())
data[2:7] = b"-lh9-"
size = struct.unpack_from("<H", data, 0)[0]
struct.pack_into("<H", data, 27, 0)
struct.pack_into("<H", data, 27, crc16(data[:size]))
open("ODD.LZH", "wb").write(bytes(data))
PY
expect_status 3 "$LHA" t ODD.LZH
expect_output "ODD.TXT: packed by -lh9-, a method this program does not read"
rm -rf OX && mkdir OX && expect_status 3 "$LHA" e ODD.LZH "$WORK/OX"
expect_same "the member of a known method unpacked" "$(ls -A OX)" "PLAIN.TXT"

# ZOO: LZW members the readers read back, with the long name beside the 8.3 one.
list ZOO.MRK "${names[@]/#/$WORK/A/}"
expect_status 0 "$ZOO" a SRC.ZOO @ZOO.MRK
expect_same "ZOO names" "$(zoo_members SRC.ZOO)" "$(cat expected.txt)"
expect_status 0 lsar -t SRC.ZOO
# unar reads each member whole (unpacking all at once it can crash after a member
# with a directory part).
rm -rf ZU && mkdir ZU
for n in "${names[@]}"; do
    [ "$n" = -rf ] && continue  # unar would take it for its switches
    unar -q -D -o ZU SRC.ZOO "$n" >/dev/null || fail "unar $n"
    cmp -s "A/$n" "ZU/$n" || fail "ZOO member $n"
done
grep -q "lzw" <("$ZOO" v SRC.ZOO) || fail "no LZW member"
expect_status 0 "$ZOO" v SRC.ZOO
expect_output "(QUARTE~1.TXT)"
expect_status 0 "$ZOO" e SRC.ZOO "$WORK/ZOUT/DEEP"
expect_same "ZOO unpacked" "$(cd ZOUT/DEEP && ls -A | sorted)" "$(cat expected.txt)"
for n in "${names[@]}"; do cmp -s "A/$n" "ZOUT/DEEP/$n" || fail "ZOO: unpacked $n differs"; done
expect_unmapped 'OUT\SRC.ZOO' "$ZOO" e 'OUT\SRC.ZOO'
expect_unmapped 'NEW\SUB' "$ZOO" e SRC.ZOO 'NEW\SUB'
# Update, move, delete, pack with a backup that never replaces a file.
printf 'the user'"'"'s\n' >SRC.BAK
touch -d '+2 min' "$WORK/A/y.txt"
expect_status 0 "$ZOO" uP SRC.ZOO "$WORK/A/y.txt"
expect_output "SRC.BAK exists; no backup kept"
expect_same "the user's .BAK" "$(cat SRC.BAK)" "the user's"
rm SRC.BAK
expect_status 0 "$ZOO" DP SRC.ZOO noise.bin
[ -e SRC.BAK ] || fail "P kept no backup"
expect_same "ZOO delete" "$(zoo_members SRC.ZOO)" "$(grep -v noise.bin expected.txt)"
expect_status 0 lsar -t SRC.BAK
printf 'moved\n' >"$WORK/B/M.TXT"
expect_status 0 "$ZOO" aM SRC.ZOO "$WORK/B/M.TXT"
[ -e "$WORK/B/M.TXT" ] && fail "ZOO aM kept the original"
expect_status 0 "$ZOO" T SRC.ZOO
expect_status 0 "$ZOO" aq SRC.ZOO "$WORK/A/old.bak"
[ -s out ] && fail "q still printed: $(cat out)"
expect_status 1 "$ZOO" e SRC.ZOO "$WORK/ZOUT/DEEP" NONE.TXT
# An archive written elsewhere, in the older header form.
"$ZOO_WRITER" OTHER.ZOO "$WORK/A/X.TXT" "$WORK/A/numbers.txt"
expect_status 0 "$ZOO" e OTHER.ZOO "$WORK/OTHER"
cmp -s A/numbers.txt OTHER/numbers.txt || fail "ZOO: a stored member of another writer"
expect_status 0 "$ZOO" a OTHER.ZOO "$WORK/A/y.txt"
expect_same "added to another writer's archive" "$(zoo_members OTHER.ZOO)" "$(printf '%s\n' X.TXT numbers.txt y.txt | sorted)"
expect_status 0 lsar -t OTHER.ZOO
# ZOO 2.1 stores ".." as the directory of a file taken from the parent directory: it
# is unpacked inside, under the name that is left, and a line names it (status 1, as
# unzip gives).
python3 - <<'PY'
import struct
from lzh_sums import crc16
data = b"the licence\n"
out = bytearray(b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0"))
out += struct.pack("<III", 0xFDC4A7DC, 34, (-34) & 0xFFFFFFFF) + b"\x02\x00"
variable = b"\x08\x03" + b"license\0" + b"..\0" + struct.pack("<H", 0) + b"\0\0\0" + b"\0" + b"\0\0"
start = len(out)
data_at = start + 56 + len(variable)
entry = struct.pack("<IBBIIHHHIIBBBBIH", 0xFDC4A7DC, 2, 0, data_at + len(data), data_at, 0x5a21, 0,
                    crc16(data), len(data), len(data), 2, 0, 0, 0, 0, 0)
entry += b"license".ljust(13, b"\0") + struct.pack("<HB", len(variable), 127)
entry += struct.pack("<H", crc16(entry + b"\0\0" + variable)) + variable
out += entry + data
end = len(out)
out += (struct.pack("<IBBII", 0xFDC4A7DC, 1, 0, 0, end + 56)).ljust(56, b"\0")
open("PARENT.ZOO", "wb").write(bytes(out))
PY
rm -rf PZ && mkdir PZ && expect_status 1 "$ZOO" e PARENT.ZOO "$WORK/PZ"
expect_output "../license: unpacked as license"
expect_same "the member from the parent directory" "$(cat PZ/license)" "the licence"
head -c 3000 SRC.ZOO >CUT.ZOO
expect_status 3 "$ZOO" t CUT.ZOO
expect_output "cut off"

# A set-user-ID file keeps its mode in an LZH archive, but comes out with its permission
# bits alone: no archive makes a program that runs as its owner.
mkdir -p SETUID && printf '#!/bin/sh\n' >SETUID/tool && chmod 4755 SETUID/tool
(cd SETUID && expect_status 0 "$LHA" a ../SETUID.LZH tool)
rm -rf SETUID/OUT && mkdir SETUID/OUT
expect_status 0 "$LHA" e SETUID.LZH "$WORK/SETUID/OUT"
expect_same "the mode of a set-user-ID member" "$(stat -c %a SETUID/OUT/tool)" 755

# Every archive the programs wrote, read whole by each independent reader.
read_back=0
for archive in $(find . -maxdepth 2 -name '*.LZH' ! -name 'FLIP.*' ! -name 'CUT.*' ! -name 'LOST.*' ! -name 'CLIMB.*' ! -name 'BAD.*' ! -name 'DOUBLE.*' ! -name 'ODD.*'); do
    lhasa t "$archive" >/dev/null 2>&1 || fail "lhasa t $archive"
    7z t "$archive" >/dev/null 2>&1 || fail "7z t $archive"
    lsar -t "$archive" >/dev/null 2>&1 || fail "lsar -t $archive"
    read_back=$((read_back + 1))
done
for archive in $(find . -maxdepth 2 \( -name '*.ZOO' -o -name '*.BAK' \) ! -name 'CUT.*' -size +0); do
    case $archive in */A/*) continue ;; esac
    lsar -t "$archive" >/dev/null 2>&1 || fail "lsar -t $archive"
    read_back=$((read_back + 1))
done
[ "$read_back" -ge 12 ] || fail "only $read_back archives read back"
finish
