#!/usr/bin/env bash
# ARC and PAK archives as users bring them (odd names, damage, junk after the end) and
# as arc writes them (stored files, dates outside the DOS range), with the real arc.
. "$(dirname "$0")/programs_lib.sh" "$1"
ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak PKUNPAK=$PROGRAMS/pkunpak

# ARC's CRC-16 of plain bytes.
crc16() {
    local LC_ALL=C s=$1 crc=0 i j c
    for ((i = 0; i < ${#s}; i++)); do
        printf -v c '%d' "'${s:i:1}"
        crc=$((crc ^ c))
        for ((j = 0; j < 8; j++)); do
            if ((crc & 1)); then crc=$(((crc >> 1) ^ 0xA001)); else crc=$((crc >> 1)); fi
        done
    done
    echo $crc
}
le() {  # le VALUE WIDTH: little-endian bytes
    local i
    for ((i = 0; i < $2; i++)); do printf "\\$(printf '%03o' $((($1 >> (8 * i)) & 255)))"; done
}
# member NAME DATA [METHOD [CRC]]: one member of data stored as it is; NAME takes printf's
# escapes, METHOD 10 says it is PAK's own.
member() {
    local LC_ALL=C name data=$2
    name=$(printf "$1")
    printf '\032'; le "${3:-2}" 1; printf '%s' "$name"; head -c $((13 - ${#name})) /dev/zero
    le ${#data} 4; le $(((1 << 9) | (1 << 5) | 1)) 2; le 0 2; le "${4:-$(crc16 "$data")}" 2
    le ${#data} 4; printf '%s' "$data"
}
end_marker() { printf '\032\000'; }
no_stage_left() { ls -A "$@" | grep -q '^\.goby-stage' && fail "a staging directory was left in $*"; }
unpacked() { (cd "$1" && find . -type f | sed 's|^\./||' | sorted | tr '\n' ' '); }

# A stored file (incompressible): arc leaves its packing attempt behind the end marker;
# the archive ends at the marker, and other readers read it.
head -c 3000000 /dev/urandom >NOISE.BIN
for program in ARC PKPAK; do
    archive=NOISE.$([ $program = ARC ] && echo ARC || echo PAK)
    if [ $program = ARC ]; then expect_status 0 "$ARC" a $archive NOISE.BIN
    else expect_status 0 "$PKPAK" -l $archive NOISE.BIN; fi
    expect_same "$program: a stored file ends at the end marker" "$(stat -c %s $archive)" \
        $((29 + 3000000 + 2))
    lsar -t $archive >/dev/null || fail "$program: lsar cannot test $archive"
    rm -rf UNAR && unar -q -o UNAR $archive >/dev/null && cmp -s UNAR/NOISE.BIN NOISE.BIN ||
        fail "$program: unar does not give the stored file back"
done
no_stage_left .

# And when an update adds one to an archive that holds one already.
head -c 1000000 /dev/urandom >NOISE2.BIN
expect_status 0 "$ARC" u NOISE.ARC NOISE2.BIN
expect_same "an update ends at the end marker" "$(stat -c %s NOISE.ARC)" \
    $((29 + 3000000 + 29 + 1000000 + 2))

# Converting rewrites the archive on a staged copy, checked before it takes its place.
expect_status 0 "$ARC" c NOISE.ARC
expect_same "converted, every member kept" "$(lsar NOISE.ARC | tail -n +2 | sorted | tr '\n' ' ')" \
    "NOISE.BIN NOISE2.BIN "
expect_same "converted, ending at the end marker" "$(stat -c %s NOISE.ARC)" 4000060
no_stage_left .

# Dates before 1980 and after 2107 are stored as the DOS range's ends, as zip does; the
# user's files keep their own dates, and the archive is dated as its newest member.
printf 'old\n' >OLD.TXT && touch -d '1970-06-01 12:00' OLD.TXT
printf 'late\n' >LATE.TXT && touch -d '2200-01-01 00:00' LATE.TXT
expect_status 0 "$ARC" a OLD.ARC OLD.TXT
expect_same "archive of an old file" "$(stat -c %Y OLD.ARC)" "$(date -d '1980-01-01 00:00' +%s)"
expect_status 0 "$ARC" a LATE.ARC LATE.TXT
expect_same "archive of a late file" "$(stat -c %Y LATE.ARC)" "$(date -d '2107-12-31 23:59:58' +%s)"
expect_same "the originals' dates" "$(stat -c %Y OLD.TXT LATE.TXT | tr '\n' ' ')" \
    "$(date -d '1970-06-01 12:00' +%s) $(date -d '2200-01-01 00:00' +%s) "
expect_status 0 "$ARC" x OLD.ARC "$WORK/DATES"
expect_same "an old file comes back" "$(stat -c %Y DATES/OLD.TXT)" "$(date -d '1980-01-01 00:00' +%s)"

# A name that climbs out stops nothing: it is unpacked inside, named, status 1; the test
# passes. Alike for PKUNPAK.
{ member '../EVIL.TXT' evil; member 'GOOD.TXT' good; end_marker; } >EVIL.ARC
cp EVIL.ARC EVIL.PAK
expect_status 0 "$ARC" t EVIL.ARC
expect_output "../EVIL.TXT: arc shows it as 1"
expect_status 0 "$ARC" v EVIL.ARC
expect_output "GOOD.TXT"
expect_status 0 "$PKUNPAK" -c EVIL.PAK
expect_output "evil^Lgood"
expect_status 1 "$ARC" x EVIL.ARC "$WORK/IN/EVIL"
expect_output "../EVIL.TXT: unpacked as EVIL.TXT"
expect_same "climbing name unpacked inside" "$(unpacked IN/EVIL)" "EVIL.TXT GOOD.TXT "
expect_same "its content" "$(cat IN/EVIL/EVIL.TXT)" "evil"
[ -e IN/EVIL.TXT ] || [ -e EVIL.TXT ] && fail "a member landed outside the directory"
expect_status 1 "$PKUNPAK" EVIL.PAK "$WORK/IN/PAK"
expect_same "PKUNPAK: climbing name" "$(unpacked IN/PAK)" "EVIL.TXT GOOD.TXT "

# A second member of a name: the first is unpacked, the second named, status 1; arc is
# never left asking.
{ member X.TXT one; member X.TXT two; member Y.TXT y; end_marker; } >TWICE.ARC
expect_status 1 timeout 20 "$ARC" x TWICE.ARC "$WORK/IN/TWICE"
expect_output "X.TXT: a second member of that name; not unpacked"
expect_same "the first of a name" "$(cat IN/TWICE/X.TXT) $(unpacked IN/TWICE)" "one X.TXT Y.TXT "
no_stage_left IN/TWICE

# Control bytes in a name: unpacked under them, shown visibly.
{ member 'A\001\033B.TXT' ctl; member low.txt low; end_marker; } >CTRL.ARC
expect_status 0 "$ARC" x CTRL.ARC "$WORK/IN/CTRL"
expect_output "A^A^[B.TXT: arc shows it as 1"
grep -q $'\033' "$WORK/out" && fail "a control byte of a name reached the output"
[ "$(cat "IN/CTRL/$(printf 'A\001\033B.TXT')")" = ctl ] || fail "the name's bytes were not kept"
[ "$(cat IN/CTRL/low.txt)" = low ] || fail "a lower-case name was not kept"

# Bytes after the end marker are no part of the archive.
{ member GOOD.TXT good; end_marker; printf 'trailing bytes'; } >TAIL.ARC
expect_status 0 "$ARC" t TAIL.ARC
expect_status 0 "$ARC" x TAIL.ARC "$WORK/IN/TAIL"
expect_same "junk after the end" "$(unpacked IN/TAIL)" "GOOD.TXT "

# Damage: a member whose CRC fails, one cut short (read from a copy: its neighbour's name
# climbs out). The test and the unpack fail; no damaged member stays under its name.
{ member GOOD.TXT good; member BAD.TXT bad 2 1234; end_marker; } >CRC.ARC
member '../GOOD.TXT' good >CUT.ARC; member CUT.TXT 'cut short' | head -c 33 >>CUT.ARC
for archive in CRC.ARC CUT.ARC; do
    rm -rf IN/DAMAGE
    expect_status 3 "$ARC" x $archive "$WORK/IN/DAMAGE"
    expect_same "$archive: only the sound member" "$(unpacked IN/DAMAGE)" "GOOD.TXT "
    no_stage_left IN/DAMAGE
    "$ARC" t $archive </dev/null >/dev/null 2>&1 && fail "$archive: the test passes"
    cp $archive DAMAGE.PAK
    "$PKUNPAK" -t DAMAGE.PAK </dev/null >/dev/null 2>&1 && fail "$archive: PKUNPAK -t passes"
done

# Bytes between members that begin none: the members around them are unpacked, as arc
# does, and the run fails (arc reads a copy without them: a name climbs out).
{ member ../GOOD.TXT good; printf 'garbage!'; member NEXT.TXT next; end_marker; } >MID.ARC
expect_status 3 "$ARC" x MID.ARC "$WORK/IN/MID"
expect_output "MID.ARC: damaged; 8 bytes that begin no member are passed over"
expect_same "around the damage" "$(unpacked IN/MID)" "GOOD.TXT NEXT.TXT "
expect_status 3 "$ARC" t MID.ARC

# PAK's own methods need unar; without it PKUNPAK says so and unpacks the rest.
mkdir -p NOUNAR && ln -s "$(command -v arc)" NOUNAR/arc
{ member X.TXT x; member OWN.TXT own 10; end_marker; } >OWN.PAK
PATH=$WORK/NOUNAR expect_status 3 "$PKUNPAK" OWN.PAK "$WORK/IN/OWN"
expect_output "PAK's own method: unar is needed; install the package unar"
expect_same "the rest without unar" "$(unpacked IN/OWN)" "X.TXT "
PATH=$WORK/NOUNAR expect_status 3 "$PKUNPAK" -t OWN.PAK
expect_output "PAK's own method: lsar is needed; install the package unar"
finish
