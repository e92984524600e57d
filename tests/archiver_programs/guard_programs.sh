#!/usr/bin/env bash
# Guards of the archiver programs that a quiet fault would leave green elsewhere: a
# member whose CRC fails at the right size, freshen adding or unpacking new files, LZH
# header sums and lengths, masks on members with directories, the mode of new archives,
# an ignored hangup, and members that inflate far past their packed size.
. "$(dirname "$0")/programs_lib.sh" "$1"
PKZIP=$PROGRAMS/pkzip PKUNZIP=$PROGRAMS/pkunzip ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak
PKUNPAK=$PROGRAMS/pkunpak LHA=$PROGRAMS/lha ZOO=$PROGRAMS/zoo
REAL_PATH=$PATH
members() { lsar "$1" | tail -n +2 | sorted | tr '\n' ' '; }

# ARC and PAK: a tool that unpacks each file at its right size with a byte changed. The
# size alone cannot tell; the CRC must, and the file is left nowhere.
make_tree
PATH=$REAL_PATH "$ARC" a SIZED.ARC "$WORK/A/X.TXT" "$WORK/A/SUB/Z.TXT" >/dev/null
cp SIZED.ARC SIZED.PAK
mkdir -p STUB && cat >STUB/arc <<STUB
#!/bin/sh
"$(command -v arc)" "\$@" || exit
case \$1 in x*) for f in *; do [ -f "\$f" ] && printf '#' | dd of="\$f" conv=notrunc 2>/dev/null; done ;; esac
exit 0
STUB
chmod +x STUB/arc
for line in "$ARC x SIZED.ARC" "$PKUNPAK SIZED.PAK"; do
    rm -rf SX && mkdir SX
    # shellcheck disable=SC2086
    PATH="$WORK/STUB:$REAL_PATH" ${line%% *} ${line#* } "$WORK/SX" </dev/null >out 2>&1
    [ $? -eq 3 ] || { fail "$line: a changed file of the right size did not fail"; cat out; }
    expect_output "Z.TXT: fails its CRC check"
    expect_same "$line: nothing left" "$(ls -A SX)" ""
done

# Freshen takes only what the archive holds, when writing and when unpacking.
make_tree
expect_status 0 "$LHA" a FRESH.LZH "$WORK/A/X.TXT"
touch -d '+1 min' "$WORK/A/X.TXT"
expect_status 0 "$LHA" f FRESH.LZH "$WORK/A/X.TXT" "$WORK/A/y.txt"
expect_same "LHA f added nothing new" "$(members FRESH.LZH)" "X.TXT "
expect_status 0 "$PKZIP" FRESH.ZIP "$WORK/A/X.TXT" "$WORK/A/y.txt"
rm -rf FX && mkdir FX && printf 'old\n' >FX/X.TXT && touch -d '2001-01-01' FX/X.TXT
expect_status 0 "$PKUNZIP" -f FRESH.ZIP "$WORK/FX"
expect_same "PKUNZIP -f replaced the older file" "$(cat FX/X.TXT)" "$(cat A/X.TXT)"
expect_same "PKUNZIP -f made no new file" "$(ls -A FX)" "X.TXT"

# LZH headers of level 0 and 1 carry a sum of their bytes: one that is wrong is damage,
# named, and nothing is unpacked from it.
lzh_level() {  # lzh_level ARCHIVE LEVEL SUM_OFFSET
    python3 - "$@" <<'PY'
import struct, sys
from lzh_sums import crc16
path, level, offset = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
name, content = b"L.TXT", b"level %d\n" % level
head = b"-lh0-" + struct.pack("<IIIBBB", len(content), len(content), 0x5A210000, 0x20, level,
                              len(name)) + name + struct.pack("<H", crc16(content))
if level == 1:
    head += b"U" + struct.pack("<H", 0)
head = bytes([len(head), (sum(head) + offset) & 0xFF]) + head
open(path, "wb").write(head + content + b"\0")
PY
}
for level in 0 1; do
    lzh_level GOOD$level.LZH $level 0
    expect_status 0 "$LHA" t GOOD$level.LZH
    lhasa t GOOD$level.LZH >/dev/null 2>&1 || fail "lhasa refused a sound level $level header"
    lzh_level BAD$level.LZH $level 1
    expect_status 3 "$LHA" t BAD$level.LZH
    expect_output "BAD$level.LZH"
    rm -rf HX && mkdir HX
    expect_status 3 "$LHA" e BAD$level.LZH "$WORK/HX"
    expect_same "level $level: nothing unpacked past a wrong sum" "$(ls -A HX)" ""
done

# A level-2 header's size is its first two bytes: one of 256 bytes (a name of 217, or
# of 210 below the directory PAD) would begin with a 0, the end of the archive, unless
# the writer pads it.
for length in 216 217 218; do
    name=$(printf 'n%.0s' $(seq $((length - 4)))).txt
    printf '%s\n' "$length" >"$name"
    rm -f LONG.LZH
    expect_status 0 "$LHA" a LONG.LZH "$WORK/$name"
    expect_same "a name of $length bytes" "$(members LONG.LZH)" "$name "
    lhasa t LONG.LZH >/dev/null 2>&1 || fail "lhasa t with a name of $length bytes"
    rm -f "$name"
done
mkdir -p "$WORK/PAD" && printf 'deep\n' >"$WORK/PAD/$(printf 'd%.0s' $(seq 206)).txt"
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$LHA" a p DEEP.LZH "$WORK/PAD/$(printf 'd%.0s' $(seq 206)).txt"
expect_same "a header of 256 bytes with a directory" "$(members DEEP.LZH)" "PAD/$(printf 'd%.0s' $(seq 206)).txt "
lhasa t DEEP.LZH >/dev/null 2>&1 || fail "lhasa t with a header of 256 bytes and a directory"

# A mask names a member by its last part, whatever directory it is stored with.
make_tree
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$LHA" a p DIRS.LZH "$WORK/A/SUB/Z.TXT" "$WORK/A/y.txt"
GOBY_DRIVES="C=$WORK;Z=/" expect_status 0 "$ZOO" a: DIRS.ZOO "$WORK/A/SUB/Z.TXT" "$WORK/A/y.txt"
for line in "$LHA e DIRS.LZH" "$ZOO x DIRS.ZOO"; do
    rm -rf MX && mkdir MX
    # shellcheck disable=SC2086
    expect_status 0 ${line%% *} ${line#* } "$WORK/MX" "Z*.TXT"
    expect_same "$line Z*.TXT" "$(cd MX && find . -type f | sorted | tr '\n' ' ')" "./A/SUB/Z.TXT "
done
for line in "$LHA d DIRS.LZH" "$ZOO DP DIRS.ZOO"; do
    # shellcheck disable=SC2086
    expect_status 0 ${line%% *} ${line#* } "z*.txt"
    expect_same "$line z*.txt" "$(members "${line##* }")" "A/y.txt "
done

# A new archive is a new file of the user's: 0666 less the umask, whatever the format.
make_tree
(umask 002 && "$PKZIP" U.ZIP "$WORK/A/X.TXT" && "$ARC" a U.ARC "$WORK/A/X.TXT" &&
    "$PKPAK" -l U.PAK "$WORK/A/X.TXT" && "$LHA" a U.LZH "$WORK/A/X.TXT" &&
    "$ZOO" a U.ZOO "$WORK/A/X.TXT") >/dev/null
expect_same "new archives under umask 002" "$(stat -c %a U.ZIP U.ARC U.PAK U.LZH U.ZOO | tr '\n' ' ')" \
    "664 664 664 664 664 "

# A hangup that whoever started the program ignores (nohup) stays ignored: the run
# goes on to its end.
head -c 16M /dev/urandom >BIG.BIN
# catches_term PID: waits up to 10 s for the program to have set its signal handlers.
catches_term() {
    local caught
    for _ in $(seq 1000); do
        caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$1/status" 2>/dev/null)
        [ -n "$caught" ] && (((0x$caught >> 14) & 1)) && return 0
        sleep 0.01
    done
    return 1
}
for line in "$LHA a HUP.LZH" "$PKZIP HUP.ZIP"; do
    archive=${line##* }
    # shellcheck disable=SC2086
    env --ignore-signal=HUP $line "$WORK/BIG.BIN" </dev/null >out 2>&1 &
    pid=$!
    catches_term "$pid" || fail "${line%% *}: SIGTERM was never caught"
    kill -HUP "$pid"
    wait "$pid"
    expect_same "${line%% *} under nohup: status after SIGHUP" "$?" "0"
    expect_same "${line%% *} under nohup: the archive" "$(members "$archive")" "BIG.BIN "
done
rm -f BIG.BIN

# Members that inflate to far more than they pack, some just past a multiple of 256 KiB,
# where the output fills as the input runs out: the program's own test of what zip
# wrote takes them.
for size in 262144 524338 1048581 1048596 1048676 10000000; do
    head -c "$size" /dev/zero >ZEROS.BIN
    rm -f ZEROS.ZIP
    expect_status 0 "$PKZIP" ZEROS.ZIP "$WORK/ZEROS.BIN"
    expect_same "$size zeros" "$(members ZEROS.ZIP)" "ZEROS.BIN "
done
finish
