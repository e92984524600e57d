#!/usr/bin/env bash
# PKZIP, PKUNZIP, ARC, PKPAK and PKUNPAK on archives of a few hundred MB, each program
# run in an address space of 64 MB, the tools it starts under the same limit: a run
# that held the archive or a member whole could not get the memory. The libraries
# take about 40 MB of it (libarchive's ICU data alone 30).
. "$(dirname "$0")/programs_lib.sh" "$1"
LIMIT_MB=64
SIZE_MB=256
limited() { prlimit --as=$((LIMIT_MB << 20)) -- "$@"; }
if [ -n "${GOBY_SANITIZED:-}" ]; then
    echo "A sanitizer build: a smaller archive, and the programs run without the address-space limit"
    limited() { "$@"; }
    SIZE_MB=32
fi
# expect_listed NAME SIZE: the last listing shows the member with its size.
expect_listed() {
    grep -qE -- "(^| )$2 .*$1|^$1 +$2 " "$WORK/out" || { fail "no $1 of $2 bytes listed"; cat "$WORK/out"; }
}
# expect_unpacked DIR: the files came out byte for byte; the directory goes after.
expect_unpacked() {
    cmp BIG.BIN "$1/BIG.BIN" || fail "$1/BIG.BIN differs"
    cmp SMALL.TXT "$1/SMALL.TXT" || fail "$1/SMALL.TXT differs"
    rm -rf "$1"
}

# Random bytes, which no method packs: the archives are as large as the file.
head -c $((SIZE_MB << 20)) /dev/urandom >BIG.BIN
printf 'small\r\n' >SMALL.TXT
printf 'later\r\n' >LATER.TXT
size=$(stat -c %s BIG.BIN)

expect_status 0 limited "$PROGRAMS/pkzip" BIG.ZIP BIG.BIN SMALL.TXT
# A file added to the large archive: the member that stays is proven unchanged by its
# bytes, read a block at a time against the old archive's.
expect_status 0 limited "$PROGRAMS/pkzip" BIG.ZIP LATER.TXT
expect_status 0 limited "$PROGRAMS/pkunzip" -t BIG.ZIP
expect_output "Tested BIG.BIN: OK"
expect_status 0 limited "$PROGRAMS/pkunzip" -v BIG.ZIP
expect_listed BIG.BIN "$size"
expect_status 0 limited "$PROGRAMS/pkunzip" BIG.ZIP OUTZ
expect_unpacked OUTZ
rm -f BIG.ZIP

expect_status 0 limited "$PROGRAMS/arc" a BIG.ARC BIG.BIN SMALL.TXT
expect_status 0 limited "$PROGRAMS/arc" a BIG.ARC LATER.TXT
expect_status 0 limited "$PROGRAMS/arc" t BIG.ARC
expect_status 0 limited "$PROGRAMS/arc" v BIG.ARC
expect_listed BIG.BIN "$size"
expect_status 0 limited "$PROGRAMS/arc" x BIG.ARC OUTA
expect_unpacked OUTA
# One member asked for: arc reads a copy of the archive of that member alone.
expect_status 0 limited "$PROGRAMS/arc" x BIG.ARC OUTM BIG.BIN
cmp BIG.BIN OUTM/BIG.BIN || fail "OUTM/BIG.BIN differs"
expect_same "the member asked for alone" "$(ls -A OUTM)" "BIG.BIN"
rm -rf OUTM
rm -f BIG.ARC

expect_status 0 limited "$PROGRAMS/pkpak" -l BIG.PAK BIG.BIN SMALL.TXT
expect_status 0 limited "$PROGRAMS/pkpak" -l BIG.PAK LATER.TXT
expect_status 0 limited "$PROGRAMS/pkunpak" -t BIG.PAK
expect_status 0 limited "$PROGRAMS/pkunpak" -v BIG.PAK
expect_listed BIG.BIN "$size"
expect_status 0 limited "$PROGRAMS/pkunpak" BIG.PAK OUTP
expect_unpacked OUTP
rm -f BIG.PAK

ls -A | grep -q '^\.goby-stage' && fail "a staging directory was left behind"
finish
