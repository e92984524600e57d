#!/usr/bin/env bash
# LHA and ZOO write, test, list, update and unpack an archive of about 150 MB in an
# address space of 64 MiB, well below it (the libraries take about 40 of it, libarchive's
# ICU data alone 30): files, members and the read-back check go in blocks. Every member
# comes back byte for byte. On a terminal, a member that takes long shows how far it is,
# on one line its own line then replaces.
. "$(dirname "$0")/programs_lib.sh" "$1"
LHA=$PROGRAMS/lha ZOO=$PROGRAMS/zoo
LIMIT_MB=64 DATA_MB=160 NOISE_MB=96
limited() { prlimit --as=$((LIMIT_MB * 1024 * 1024)) "$@"; }
if [ -n "${GOBY_SANITIZED:-}" ]; then
    echo "A sanitizer build: smaller files, and the programs run without the address-space limit"
    limited() { "$@"; }
    LIMIT_MB=0 DATA_MB=24 NOISE_MB=8
fi

# The host's programs and documents, which pack, and noise, which is stored.
find /usr/bin /usr/share/doc -type f -size +4k 2>/dev/null | sort | xargs cat 2>/dev/null |
    head -c ${DATA_MB}M >DATA.TAR
head -c ${NOISE_MB}M /dev/urandom >NOISE.BIN
printf 'small\n' >SMALL.TXT
[ "$(stat -c %s DATA.TAR)" -eq $((DATA_MB * 1024 * 1024)) ] || fail "the data is short"

# archive_round PROGRAM ARCHIVE UNPACK: every step under the limit.
archive_round() {
    local program=$1 archive=$2 unpack=$3
    expect_status 0 limited "$program" a "$archive" "$WORK/DATA.TAR" "$WORK/NOISE.BIN"
    expect_output "Added DATA.TAR"
    grep -q $'\r' out && fail "$archive: progress shown where the output is no terminal"
    [ "$(stat -c %s "$archive")" -gt $((2 * LIMIT_MB * 1024 * 1024)) ] ||
        fail "$archive is not well above the limit"
    expect_status 0 limited "$program" t "$archive"
    expect_status 0 limited "$program" v "$archive"
    expect_output "NOISE.BIN"
    # An update copies the members that stay from the old archive.
    expect_status 0 limited "$program" a "$archive" "$WORK/SMALL.TXT"
    mkdir -p OUT
    expect_status 0 limited "$program" "$unpack" "$archive" "$WORK/OUT/"
    for file in DATA.TAR NOISE.BIN SMALL.TXT; do
        cmp -s "$file" "OUT/$file" || fail "$archive: $file did not come back whole"
    done
    rm -rf OUT
}

archive_round "$LHA" BIG.LZH e
grep -q -- "-lh0-" <("$LHA" v BIG.LZH) || fail "noise was not stored"
lhasa t BIG.LZH >/dev/null || fail "lhasa does not take BIG.LZH"
rm -f BIG.LZH
archive_round "$ZOO" BIG.ZOO x
grep -q "stored" <("$ZOO" v BIG.ZOO) || fail "noise was not stored"
rm -f BIG.ZOO

# Each member's line comes once it is in, while the next is still being packed.
"$LHA" a EARLY.LZH "$WORK/SMALL.TXT" "$WORK/DATA.TAR" </dev/null >early.out 2>&1 &
pid=$!
for _ in $(seq 3000); do
    read=$(sed -n 's/^rchar: //p' "/proc/$pid/io" 2>/dev/null)
    [ "${read:-0}" -ge $((16 * 1024 * 1024)) ] && break
    sleep 0.01
done
kill -0 "$pid" 2>/dev/null || fail "LHA a ended before the test looked"
grep -q "Added SMALL.TXT" early.out || fail "the first member's line waits for the last member"
grep -q "Added DATA.TAR" early.out && fail "a member's line came before it was in"
wait "$pid" || fail "LHA a of two files failed"
grep -q "Added DATA.TAR" early.out || fail "no line for the second member"
rm -f EARLY.LZH

# A file of 4 GiB is more than either format's four-byte sizes hold: refused, named,
# and the rest taken.
truncate -s 4G HUGE.BIN
for program in "$LHA" "$ZOO"; do
    archive=HUGE.LZH
    [ "$program" = "$ZOO" ] && archive=HUGE.ZOO
    expect_status 1 limited "$program" a "$archive" "$WORK/HUGE.BIN" "$WORK/SMALL.TXT"
    expect_output "HUGE.BIN: "
    expect_output "; not taken"
    expect_output "Added SMALL.TXT"
    grep -q HUGE.BIN <("$program" v "$archive") && fail "$archive holds HUGE.BIN"
done
rm -f HUGE.BIN

# On a terminal: a percentage on one line, then the member's own line over it.
script -qec "$LHA a TTY.LZH $WORK/DATA.TAR" /dev/null </dev/null >tty.out 2>&1 ||
    fail "LHA a on a terminal failed"
grep -qa 'Packing DATA.TAR: [0-9]*%' tty.out || fail "no percentage shown on a terminal"
grep -qa $'\rAdded DATA.TAR' tty.out || fail "the member's line does not replace its percentage"
finish
