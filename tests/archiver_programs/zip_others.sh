#!/usr/bin/env bash
# PKUNZIP and PKZIP over ZIP archives other programs made: 7-Zip's methods and both
# encryptions, Python's zipfile, the zipx methods, zip64, Info-ZIP's Unicode path, an
# MS-DOS name. Each is tested and unpacked as 7-Zip unpacks it; damaged ones fail in
# the test and the unpack alike and leave nothing under the member's name.
. "$(dirname "$0")/programs_lib.sh" "$1"
PKZIP=$PROGRAMS/pkzip PKUNZIP=$PROGRAMS/pkunzip
command -v 7z >/dev/null || { echo "SKIP: no 7z"; exit 0; }

mkdir -p T/sub/deeper
seq 1 4000 >T/numbers.txt
printf 'short\n' >T/short.txt
printf 'deep\n' >T/sub/deeper/z.txt
head -c 3000 /dev/urandom >T/noise.bin
: >T/empty.txt
made_by_7z() {  # made_by_7z NAME SWITCH...
    local name=$1; shift
    (cd T && 7z a -tzip "$@" "$WORK/$name.ZIP" numbers.txt short.txt sub noise.bin empty.txt) \
        >/dev/null || fail "7z could not make $name"
}
for method in Copy Deflate Deflate64 LZMA PPMd BZip2; do made_by_7z "$method" "-m0=$method"; done
(cd T && zip -q -r -fz "$WORK/ZIP64.ZIP" .) || fail "zip could not make ZIP64"
# Python: its own methods, and members packed by other tools in the zipx methods (XZ
# 95, Zstandard 93), a name in Info-ZIP's Unicode path field (0x7075) and an MS-DOS
# member def/foo.
python3 - "$WORK" <<'PY'
import lzma, struct, subprocess, sys, zipfile, zlib
work = sys.argv[1]
data = open(work + "/T/numbers.txt", "rb").read()
with zipfile.ZipFile(work + "/PYTHON.ZIP", "w") as z:
    for name, method in [("stored.txt", zipfile.ZIP_STORED), ("deflated.txt", zipfile.ZIP_DEFLATED),
                         ("bzip2.txt", zipfile.ZIP_BZIP2), ("lzma.txt", zipfile.ZIP_LZMA)]:
        z.writestr(name, data, compress_type=method)

def archive(path, members, made_on=3):
    local, central = b"", b""
    for name, method, packed, extra, size, crc in members:
        header = struct.pack("<HHHHHIIIHH", 20, 0, method, 0, 0x5021, crc, len(packed), size,
                             len(name), len(extra))
        central += struct.pack("<IH", 0x02014b50, made_on << 8 | 20) + header + \
            struct.pack("<HHHII", 0, 0, 0, 0, len(local)) + name + extra
        local += struct.pack("<I", 0x04034b50) + header + name + extra + packed
    open(path, "wb").write(local + central + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0,
        len(members), len(members), len(central), len(local), 0))

def member(name, data, method=0, packed=None, extra=b""):
    return (name, method, data if packed is None else packed, extra, len(data), zlib.crc32(data))

zstd = subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True).stdout
archive(work + "/ZIPX.ZIP", [member(b"xz.txt", data, 95, lzma.compress(data, lzma.FORMAT_XZ)),
                             member(b"zstd.txt", data, 93, zstd)])
raw = b"caf\x82.txt"
unicode = struct.pack("<BI", 1, zlib.crc32(raw)) + "café €.txt".encode()
archive(work + "/UNICODE.ZIP", [member(raw, b"unicode\n", extra=struct.pack("<HH", 0x7075,
                                                                            len(unicode)) + unicode)])
archive(work + "/MSDOS.ZIP", [member(b"DEF/FOO", b"dos\r\n"), member(b"README.TXT", b"r\r\n")], 0)
# Damaged: members that hold more than their headers say, stored and deflated, and one
# whose CRC is not its data's; each beside a sound member.
ok = member(b"ok.txt", b"fine\n")
def more(name, method, packed):
    return (name, method, packed, b"", 100, zlib.crc32(data[:100]))
deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
archive(work + "/MORE.ZIP", [ok, more(b"long.txt", 0, data)])
archive(work + "/MOREDEFL.ZIP", [ok, more(b"long.txt", 8, deflater.compress(data) + deflater.flush())])
archive(work + "/BADCRC.ZIP", [ok, (b"long.txt", 0, data, b"", len(data), 12345)])
zipfile.ZipFile(work + "/EMPTY.ZIP", "w").close()
# Names: one given twice, one with control bytes.
archive(work + "/TWICE.ZIP", [member(b"same.txt", b"first\n"), member(b"same.txt", b"second\n")])
archive(work + "/CONTROL.ZIP", [member(b"bell\x07\x1b[31m.txt", b"ctl\n")])
PY

# The same files under the same paths with the same bytes as 7-Zip gives.
same_as_7z() {  # same_as_7z ARCHIVE
    rm -rf REF OUT
    7z x -y -oREF "$1" >/dev/null || fail "7z cannot read $1"
    expect_status 0 "$PKUNZIP" -t "$1"
    expect_status 0 "$PKUNZIP" "$1" "$WORK/OUT"
    diff -r REF OUT >/dev/null || { fail "$1 unpacked otherwise than by 7z"; diff -r REF OUT; }
}
for archive in Copy Deflate Deflate64 LZMA PPMd BZip2 ZIP64 PYTHON ZIPX UNICODE; do same_as_7z "$archive.ZIP"; done
expect_same "the Unicode path's name" "$(ls OUT)" "café €.txt"
expect_status 0 "$PKZIP" -v UNICODE.ZIP
expect_output "café €.txt"
expect_status 0 "$PKZIP" -v PPMd.ZIP
expect_output "PPMd"
# 7-Zip keeps an MS-DOS backslash; the one rule for names takes it as a separator.
expect_status 0 "$PKUNZIP" MSDOS.ZIP "$WORK/DOS"
expect_same "MS-DOS member" "$(cat DOS/DEF/FOO)" $'dos\r'

# An archive of no members, as 7-Zip reads it: nothing to do.
expect_status 0 "$PKUNZIP" -t EMPTY.ZIP
expect_output "holds no members"
expect_status 0 "$PKUNZIP" EMPTY.ZIP "$WORK/NONE"
expect_same "nothing unpacked" "$(ls -A NONE)" ""

# Encrypted members, without a terminal: named as needing a password, status 3, and
# nothing of them written.
made_by_7z AES -mem=AES256 -psecret
made_by_7z ZIPCRYPTO -mem=ZipCrypto -psecret
for archive in AES ZIPCRYPTO; do
    rm -rf OUT
    expect_status 3 "$PKUNZIP" -t "$archive.ZIP"
    expect_output "numbers.txt: encrypted; a password is needed"
    expect_status 3 "$PKUNZIP" "$archive.ZIP" "$WORK/OUT"
    expect_output "numbers.txt: encrypted; a password is needed"
    expect_same "$archive: nothing written" "$(find OUT -type f)" ""
    grep -q secret out && fail "$archive: a password shown"
done

# Damaged members: the test and the unpack both fail; the sound member is unpacked,
# the damaged one is nowhere, nor a temporary of it.
for archive in MORE MOREDEFL BADCRC; do
    rm -rf OUT
    expect_status 3 "$PKUNZIP" -t "$archive.ZIP"
    expect_output "long.txt: damaged"
    expect_status 3 "$PKUNZIP" "$archive.ZIP" "$WORK/OUT"
    expect_output "long.txt: damaged"
    expect_same "$archive: what is left" "$(ls -A OUT)" "ok.txt"
    7z t "$archive.ZIP" >/dev/null 2>&1 && fail "7z finds $archive.ZIP sound"
done

# Each byte of a small archive changed in turn: the test and the unpack fail together,
# and whatever is unpacked is a member's content as it was.
mkdir -p FLIPS && printf 'alpha alpha alpha\n' >FLIPS/a.txt && seq 1 300 >FLIPS/b.txt
(cd FLIPS && zip -q -X ../SMALL.ZIP a.txt b.txt)
python3 -c '
data = open("SMALL.ZIP", "rb").read()
for at in range(len(data)):
    changed = bytearray(data)
    changed[at] ^= 0x5a
    open("FLIPS/%04d.ZIP" % at, "wb").write(changed)'
for archive in FLIPS/0*.ZIP; do
    "$PKUNZIP" -t "$archive" </dev/null >/dev/null 2>&1
    tested=$?
    rm -rf OUT && "$PKUNZIP" "$archive" "$WORK/OUT" </dev/null >/dev/null 2>&1
    unpacked=$?
    [ $((tested == 3)) = $((unpacked == 3)) ] ||
        fail "$archive: the test gave $tested, the unpack $unpacked"
    for file in $(find OUT -type f 2>/dev/null); do
        cmp -s "$file" FLIPS/a.txt || cmp -s "$file" FLIPS/b.txt || fail "$archive: $file unpacked otherwise"
    done
done

# Deflate64, which libarchive lacks, goes through unzip: its damage is found there.
python3 -c '
import sys
data = bytearray(open("Deflate64.ZIP", "rb").read())
data[data.index(b"numbers.txt") + 200] ^= 0x55
open("BAD64.ZIP", "wb").write(data)'
rm -rf OUT
expect_status 3 "$PKUNZIP" -t BAD64.ZIP
expect_output "numbers.txt: damaged"
expect_status 3 "$PKUNZIP" BAD64.ZIP "$WORK/OUT"
[ -e OUT/numbers.txt ] && fail "a damaged Deflate64 member was unpacked"
ls -A OUT | grep -q '^\.goby' && fail "a temporary was left"

# A link in a member's place is never written through: kept, or with -o replaced itself.
rm -rf OUT && mkdir OUT && printf 'target\n' >TARGET.TXT && ln -s "$WORK/TARGET.TXT" OUT/short.txt
expect_status 0 "$PKUNZIP" Deflate.ZIP "$WORK/OUT" short.txt
expect_output "1 file(s) exist and are not overwritten"
expect_status 0 "$PKUNZIP" -o Deflate.ZIP "$WORK/OUT" short.txt
[ -L OUT/short.txt ] && fail "-o left the link in the member's place"
expect_same "the member in place" "$(cat OUT/short.txt)" "short"
expect_same "the link's target" "$(cat TARGET.TXT)" "target"

# A name given twice: the first unpacked, the second named, status 1.
rm -rf OUT
expect_status 1 "$PKUNZIP" TWICE.ZIP "$WORK/OUT"
expect_output "same.txt: a second member of that name; not unpacked"
expect_same "the first of two" "$(cat OUT/same.txt)" "first"
# Control bytes: unpacked under the stored bytes, shown visibly.
rm -rf OUT
expect_status 0 "$PKUNZIP" CONTROL.ZIP "$WORK/OUT"
expect_same "the stored name" "$(ls OUT)" $'bell\a\e[31m.txt'
expect_status 0 "$PKUNZIP" -t CONTROL.ZIP
expect_output 'bell^G^[[31m.txt'
grep -q $'\e' out && fail "a control byte of a name reached the output"
# A member stored set-user-ID and sticky (as Python's zipfile lets any writer do) comes out
# with its permission bits alone.
python3 -c '
import zipfile
with zipfile.ZipFile("SETUID.ZIP", "w") as z:
    info = zipfile.ZipInfo("tool")
    info.create_system = 3
    info.external_attr = 0o107755 << 16
    z.writestr(info, "#!/bin/sh\n")'
rm -rf OUT
expect_status 0 "$PKUNZIP" SETUID.ZIP "$WORK/OUT"
expect_same "the mode of a set-user-ID member" "$(stat -c %a OUT/tool)" 755

# PKZIP -u of other programs' archives: the members that stay are proven by their bytes
# (no password, no method of ours needed); they come out as before.
printf 'added\n' >ADDED.TXT
for archive in LZMA PPMd AES ZIPCRYPTO; do
    cp "$archive.ZIP" "OLD-$archive.ZIP"
    expect_status 0 "$PKZIP" -u "$archive.ZIP" ADDED.TXT
    expect_same "$archive: added" "$(unzip -Z1 "$archive.ZIP" | grep -c '^ADDED.TXT$')" "1"
    python3 - "OLD-$archive.ZIP" "$archive.ZIP" <<'PY' || fail "$archive: a member that stayed changed"
import sys, zipfile
def packed(path):
    with zipfile.ZipFile(path) as z, open(path, "rb") as f:
        out = {}
        for info in z.infolist():
            f.seek(info.header_offset + 26)
            skip = int.from_bytes(f.read(2), "little") + int.from_bytes(f.read(2), "little")
            f.seek(info.header_offset + 30 + skip)
            out[info.filename] = (info.CRC, info.file_size, f.read(info.compress_size))
        return out
old, new = packed(sys.argv[1]), packed(sys.argv[2])
sys.exit(0 if all(new.get(name) == value for name, value in old.items()) else 1)
PY
done
7z t -psecret AES.ZIP >/dev/null || fail "AES.ZIP after the update fails 7z's test"
# An encrypted member whose UTF-8 name zip left unmarked: the run marks it, and it is
# still the member it was.
(cd T && zip -q -P secret "$WORK/UTF8.ZIP" short.txt && printf 'x\n' >$'h\xc3\xa9.txt' &&
    zip -q -P secret "$WORK/UTF8.ZIP" $'h\xc3\xa9.txt' && rm $'h\xc3\xa9.txt')
expect_status 0 "$PKZIP" -u UTF8.ZIP ADDED.TXT
7z t -psecret UTF8.ZIP >/dev/null || fail "UTF8.ZIP after the update fails 7z's test"
# A member that stays but was changed on the way is decoded, and its damage refuses the
# new archive: a stand-in zip flips a byte of an old LZMA member.
mkdir -p STUB
cat >STUB/zip <<STUB
#!/bin/sh
"$(command -v zip)" "\$@" || exit
for a; do case \$a in *.ZIP) [ -f "\$a" ] && python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"numbers.txt") + len(b"numbers.txt") + 200
data[at] ^= 0x55
open(sys.argv[1], "wb").write(data)' "\$a";; esac; done
STUB
chmod +x STUB/zip
cp OLD-LZMA.ZIP FLIP.ZIP
printf 'again\n' >AGAIN.TXT
PATH="$WORK/STUB:$PATH" expect_status 3 "$PKZIP" -u FLIP.ZIP AGAIN.TXT
expect_output "numbers.txt: damaged"
cmp -s FLIP.ZIP OLD-LZMA.ZIP || fail "a refused update changed the archive"
finish
