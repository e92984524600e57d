#!/usr/bin/env bash
# PKZIP ended by a signal while the host's zip is busy on a large file: the signal
# reaches zip, PKZIP waits for it, removes its temporaries and ends by that signal, and
# the archive is the old one byte for byte. A tool that takes its time to end is waited
# for, and gets the signal once.
source "$(dirname "$0")/programs_lib.sh"
PKZIP=$PROGRAMS/pkzip
command -v zip >/dev/null || { echo "SKIP: no zip"; exit 0; }
export TMPDIR=$WORK/tmp
mkdir "$TMPDIR"
head -c 200M /dev/urandom >BIG.BIN
printf 'kept\n' >OLD.TXT
zip -q OLD.ZIP OLD.TXT
cp OLD.ZIP BEFORE.ZIP

# Waits up to 30 s for zip's temporary archive to have something in it.
zip_at_work() {
    local temp
    for _ in $(seq 300); do
        for temp in .goby-stage-*/zi*; do [ -s "$temp" ] && return 0; done
        sleep 0.1
    done
    return 1
}
# What is left of a run beside the archive and in TMPDIR.
leftovers() {
    ls -A | grep -v -x -e BIG.BIN -e OLD.TXT -e OLD.ZIP -e BEFORE.ZIP -e out -e tmp -e bin
    ls -A "$TMPDIR"
}
# PKZIP in the background, its signals as a program started from a terminal has them.
start_pkzip() {
    env --default-signal=INT "$PKZIP" "$@" </dev/null >out 2>&1 &
    pkzip=$!
}

for signal in TERM HUP INT; do
    cp BEFORE.ZIP OLD.ZIP
    start_pkzip -u OLD.ZIP BIG.BIN
    if ! zip_at_work; then
        fail "SIG$signal: zip did not start on BIG.BIN"
        kill -KILL "$pkzip"
        wait "$pkzip"
        continue
    fi
    tool=$(cat "/proc/$pkzip/task/$pkzip/children")
    kill -"$signal" "$pkzip"
    wait "$pkzip"
    expect_same "SIG$signal: PKZIP's status" "$?" "$((128 + $(kill -l "$signal")))"
    # Reaped by PKZIP before it ended, or it would still be there, a zombie at least.
    [ -e "/proc/$tool" ] && fail "SIG$signal: zip ($tool) outlived PKZIP"
    cmp -s OLD.ZIP BEFORE.ZIP || fail "SIG$signal: OLD.ZIP changed"
    expect_same "SIG$signal: temporaries left" "$(leftovers)" ""
done

# PKUNZIP ended by a signal while it writes a large member: nothing of it stands under
# its name, nor its temporary; a member unpacked before it is whole.
PKUNZIP=$PROGRAMS/pkunzip
python3 -c '
import zipfile
with zipfile.ZipFile("ZEROS.ZIP", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("A-FIRST.TXT", "first\n")
    with z.open("ZEROS.BIN", "w", force_zip64=True) as member:
        block = bytes(1 << 20)
        for _ in range(3072):
            member.write(block)'
for signal in TERM INT; do
    rm -rf UNPACKED && mkdir UNPACKED
    signal_while_unpacking "$signal" UNPACKED "$PKUNZIP" ZEROS.ZIP "$WORK/UNPACKED"
    expect_same "SIG$signal: PKUNZIP's status" "$signalled_status" "$((128 + $(kill -l "$signal")))"
    expect_same "SIG$signal: what is left" "$(ls -A UNPACKED | tr '\n' ' ')" "A-FIRST.TXT "
    expect_same "SIG$signal: the first member" "$(cat UNPACKED/A-FIRST.TXT)" "first"
done
rm -rf UNPACKED ZEROS.ZIP

# A stand-in zip that records each signal it gets and takes a second to end; left
# alone, it gives up after 30 s.
mkdir bin
cat >bin/zip <<'SCRIPT'
#!/bin/sh
trap 'echo "got TERM" >>"$WORK/signals"; kill "$nap"; sleep 1; echo ended >>"$WORK/signals"; exit 1' TERM
echo started >"$WORK/signals"
sleep 30 &
nap=$!
wait "$nap"
SCRIPT
chmod 755 bin/zip
export WORK
PATH=$WORK/bin:$PATH start_pkzip -u OLD.ZIP OLD.TXT
for _ in $(seq 100); do [ -s signals ] && break; sleep 0.1; done
kill -TERM "$pkzip"
wait "$pkzip"
expect_same "the slow tool's signals" "$(tr '\n' ' ' <signals)" "started got TERM ended "
rm -f signals
expect_same "temporaries left after the slow tool" "$(leftovers)" ""
finish
