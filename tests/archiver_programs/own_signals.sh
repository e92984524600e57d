#!/usr/bin/env bash
# LHA and ZOO write their archives themselves: ended by a signal while a large file is
# being packed into the new archive, the program stops, ends by that signal, and leaves
# the archive as it was and no temporary beside it.
source "$(dirname "$0")/programs_lib.sh"
head -c 64M /dev/urandom >BIG.BIN
printf 'kept\n' >OLD.TXT

# Waits up to 60 s for the program to have read the first MiB of BIG.BIN: it packs
# the rest for a while yet.
read_big() {
    local read
    for _ in $(seq 6000); do
        read=$(sed -n 's/^rchar: //p' "/proc/$1/io" 2>/dev/null)
        [ "${read:-0}" -ge $((1024 * 1024)) ] && return 0
        sleep 0.01
    done
    return 1
}

for program in lha zoo; do
    archive=OLD.${program^^}
    [ "$program" = lha ] && archive=OLD.LZH
    expect_status 0 "$PROGRAMS/$program" a "$archive" "$WORK/OLD.TXT"
    cp "$archive" BEFORE
    for signal in TERM HUP INT; do
        env --default-signal=INT "$PROGRAMS/$program" a "$archive" "$WORK/BIG.BIN" \
            </dev/null >out 2>&1 &
        pid=$!
        read_big "$pid" || fail "$program: BIG.BIN was not read"
        kill -"$signal" "$pid"
        wait "$pid"
        expect_same "$program SIG$signal: status" "$?" "$((128 + $(kill -l "$signal")))"
        cmp -s "$archive" BEFORE || fail "$program SIG$signal: $archive changed"
        ls -A | grep -q '^\.goby-' && fail "$program SIG$signal: a temporary was left"
    done
done
# Ended by a signal while it unpacks a large member, the program stops within it:
# nothing of it stands under its name, nor its temporary.
head -c 256M /dev/zero >ZEROS.BIN
expect_status 0 "$PROGRAMS/lha" a ZEROS.LZH "$WORK/ZEROS.BIN"
rm ZEROS.BIN
for signal in TERM INT; do
    rm -rf UNPACKED && mkdir UNPACKED
    signal_while_unpacking "$signal" UNPACKED "$PROGRAMS/lha" e ZEROS.LZH "$WORK/UNPACKED"
    expect_same "lha e SIG$signal: status" "$signalled_status" "$((128 + $(kill -l "$signal")))"
    expect_same "lha e SIG$signal: what is left" "$(ls -A UNPACKED)" ""
done
finish
