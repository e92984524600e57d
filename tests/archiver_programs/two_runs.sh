#!/usr/bin/env bash
# Two runs on one archive at once: the second waits for the first and builds on its
# result, so both files end in the archive and a move deletes nothing it does not hold.
. "$(dirname "$0")/programs_lib.sh" "$1"
PKZIP=$PROGRAMS/pkzip ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak LHA=$PROGRAMS/lha ZOO=$PROGRAMS/zoo
REAL_PATH=$PATH
members() { lsar "$1" | tail -n +2 | sorted | tr '\n' ' '; }

# zip and arc slowed down, first on PATH: a run's tool still works when the second starts.
mkdir -p "$WORK/SLOW"
for tool in zip arc; do
    cat >"$WORK/SLOW/$tool" <<STUB
#!/bin/sh
[ "\$1" = t ] || sleep 1.5
exec "$(command -v $tool)" "\$@"
STUB
    chmod +x "$WORK/SLOW/$tool"
done

# two LINE ARCHIVE [DELAY]: FIRST.TXT by the first run, SECOND.TXT by one started DELAY
# seconds later, while it works.
two() {
    local line=$1 archive=$2 delay=${3:-0.4}
    "${line%% *}" ${line#* } "$archive" "$WORK/D/FIRST.TXT" </dev/null >"$WORK/first.out" 2>&1 &
    local first=$!
    sleep "$delay"
    "${line%% *}" ${line#* } "$archive" "$WORK/D/SECOND.TXT" </dev/null >"$WORK/second.out" 2>&1
    second_status=$?
    wait $first
    first_status=$?
}

# A file the LZH and ZOO programs take most of a second to pack, where no tool can be
# slowed.
seq 1 7000000 >"$WORK/BIG.BIN"

for line in "$PKZIP -u" "$PKZIP -a" "$ARC a" "$ARC m" "$PKPAK -l" "$PKPAK -mu" \
            "$LHA a" "$LHA m" "$ZOO a" "$ZOO M"; do
    for existing in no yes; do
        rm -rf "$WORK/D" && mkdir "$WORK/D"
        case $(basename "${line%% *}") in
            pkzip) ext=ZIP ;; arc) ext=ARC ;; pkpak) ext=PAK ;; lha) ext=LZH ;; zoo) ext=ZOO ;;
        esac
        archive=$WORK/D/A.$ext
        case $ext in
            LZH | ZOO) export PATH=$REAL_PATH; cp "$WORK/BIG.BIN" "$WORK/D/FIRST.TXT"; delay=0.15 ;;
            *) export PATH="$WORK/SLOW:$REAL_PATH"; printf 'first\n' >"$WORK/D/FIRST.TXT"; delay=0.4 ;;
        esac
        printf 'second\n' >"$WORK/D/SECOND.TXT"
        want="FIRST.TXT SECOND.TXT "
        if [ $existing = yes ]; then
            printf 'old\n' >"$WORK/D/OLD.TXT"
            PATH=$REAL_PATH "${line%% *}" ${line#* } "$archive" "$WORK/D/OLD.TXT" </dev/null >/dev/null 2>&1 ||
                fail "$line: no archive to begin with"
            [ -e "$WORK/D/OLD.TXT" ] || printf 'old\n' >"$WORK/D/OLD.TXT"
            want="FIRST.TXT OLD.TXT SECOND.TXT "
        fi
        what="$line on $([ $existing = yes ] && echo an old || echo no) archive"
        two "$line" "$archive" $delay
        [ $first_status -eq 0 ] || { fail "$what: the first run gave $first_status"; cat "$WORK/first.out"; }
        [ $second_status -eq 0 ] || { fail "$what: the second run gave $second_status"; cat "$WORK/second.out"; }
        # Under load the second may come first: then the first waits.
        cat "$WORK/first.out" "$WORK/second.out" | grep -qF "waiting for another run on $archive" ||
            { fail "$what: neither run said it waits"; cat "$WORK/first.out" "$WORK/second.out"; }
        expect_same "$what: members" "$(members "$archive")" "$want"
        case $line in
            *" m" | *" -mu" | *" M")
                [ -e "$WORK/D/FIRST.TXT" ] || [ -e "$WORK/D/SECOND.TXT" ] &&
                    fail "$what: a moved original is still there" ;;
        esac
        expect_same "$what: no lock left" "$(ls -A "$WORK/D" | grep goby)" ""
    done
done

# Without a terminal the second run gives up after GOBY_LOCK_WAIT seconds, its original
# kept and the archive as the first run left it.
export PATH="$WORK/SLOW:$REAL_PATH"
rm -rf "$WORK/D" && mkdir "$WORK/D"
printf 'first\n' >"$WORK/D/FIRST.TXT"
printf 'second\n' >"$WORK/D/SECOND.TXT"
GOBY_LOCK_WAIT=0 two "$ARC m" "$WORK/D/A.ARC"
expect_same "given up: the first run" "$first_status" 0
[ $second_status -ne 0 ] || fail "given up: the second run said 0"
grep -qF "Another run on $WORK/D/A.ARC still holds it after 0 seconds; nothing done" \
    "$WORK/second.out" || { fail "given up: no line says why"; cat "$WORK/second.out"; }
[ -e "$WORK/D/SECOND.TXT" ] || fail "given up: the second original is gone"
expect_same "given up: members" "$(members "$WORK/D/A.ARC")" "FIRST.TXT "

# A signal ends the wait: the run ends by it and has touched nothing.
printf 'third\n' >"$WORK/D/THIRD.TXT"
"$ARC" m "$WORK/D/A.ARC" "$WORK/D/SECOND.TXT" </dev/null >/dev/null 2>&1 &
first=$!
sleep 0.4
"$ARC" m "$WORK/D/A.ARC" "$WORK/D/THIRD.TXT" </dev/null >"$WORK/out" 2>&1 &
waiting=$!
sleep 0.3
kill -TERM $waiting
wait $waiting
expect_same "a signal ends the wait" "$?" $((128 + 15))
wait $first
[ -e "$WORK/D/THIRD.TXT" ] || fail "ended while waiting: the original is gone"

# A link at the lock's name is never followed; the run is refused.
export PATH=$REAL_PATH
printf 'mine\n' >"$WORK/mine.txt"
ln -s "$WORK/mine.txt" "$WORK/D/.goby-lock-A.ARC"
expect_status 2 "$ARC" m "$WORK/D/A.ARC" "$WORK/D/THIRD.TXT"
expect_output "a link stands at its name"
expect_same "the link's file" "$(cat "$WORK/mine.txt")" mine
[ -e "$WORK/D/THIRD.TXT" ] || fail "with a link at the lock: the original is gone"
finish
