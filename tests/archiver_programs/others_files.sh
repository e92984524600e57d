#!/usr/bin/env bash
# What the programs write or remove is the user's to change: names that look like a
# dead run's temporaries stay, wherever they come from; another user's link at the
# archive's name is not written through; a replaced archive keeps its owner.
source "$(dirname "$0")/programs_lib.sh"
PKZIP=$PROGRAMS/pkzip PKUNZIP=$PROGRAMS/pkunzip ARC=$PROGRAMS/arc PKPAK=$PROGRAMS/pkpak
LHA=$PROGRAMS/lha ZOO=$PROGRAMS/zoo
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "SKIP: no zip"; exit 0; }
export TMPDIR=$WORK/tmp
mkdir "$TMPDIR"
printf 'a\n' >A.TXT
printf 'b\n' >B.TXT
zip -q OLD.ZIP A.TXT

( exit 0 ) & dead=$!
wait "$dead"

# Beside an archive: the user's tree under a name of a dead run's stage.
mkdir ".goby-stage-$dead-thesis"
echo thesis >".goby-stage-$dead-thesis/ch1.tex"
expect_status 0 "$PKZIP" -u OLD.ZIP B.TXT
expect_same "the thesis beside the archive" "$(cat ".goby-stage-$dead-thesis/ch1.tex" 2>&1)" thesis

# Delivered by an archive: unpacked, then kept by the next unpacking there.
mkdir -p MADE/".goby-stage-$dead-notes"
echo notes >MADE/".goby-stage-$dead-notes/N.TXT"
(cd MADE && zip -qr ../NOTES.ZIP ".goby-stage-$dead-notes")
expect_status 0 "$PKUNZIP" NOTES.ZIP "$WORK/OUT"
expect_status 0 "$PKUNZIP" OLD.ZIP "$WORK/OUT"
expect_same "the notes an archive delivered" "$(cat "OUT/.goby-stage-$dead-notes/N.TXT" 2>&1)" notes

# What an unpacking placed was its temporary before the rename: once in place it is the
# user's file, which the next run's sweep keeps, whatever the format.
"$LHA" a SWEPT.LZH A.TXT >/dev/null 2>&1
"$ARC" a SWEPT.ARC A.TXT >/dev/null 2>&1
for unpack in "$PKUNZIP OLD.ZIP" "$LHA e SWEPT.LZH" "$ARC x SWEPT.ARC"; do
    rm -rf PLACED && mkdir PLACED
    expect_status 0 $unpack "$WORK/PLACED"
    expect_status 0 "$PKUNZIP" -t OLD.ZIP
    expect_same "$unpack: the unpacked file after the next run" "$(cat PLACED/A.TXT 2>&1)" a
done

# A run killed outright leaves its temporaries (a stand-in zip holds it at work); the
# next run removes them, and only them.
mkdir bin
cat >bin/zip <<'SCRIPT'
#!/bin/sh
echo $$ >"$WORK/tool"
exec sleep 30
SCRIPT
chmod 755 bin/zip
export WORK
PATH=$WORK/bin:$PATH "$PKZIP" -u OLD.ZIP A.TXT </dev/null >out 2>&1 &
pkzip=$!
for _ in $(seq 100); do [ -s tool ] && break; sleep 0.1; done
[ -s tool ] || fail "the stand-in zip did not start"
kill -KILL "$pkzip"
wait "$pkzip" 2>/dev/null
tool=$(cat tool)
kill -KILL "$tool"  # the program killed could not pass anything on to it
while [ -e "/proc/$tool" ]; do sleep 0.1; done
left() { ls -A | grep -e '^\.goby-stage-[0-9]*-[A-Za-z0-9]*$' | grep -v -e "-$dead-"; ls -A "$TMPDIR"; }
[ -n "$(left)" ] || fail "the killed run left no temporaries to sweep"
expect_status 0 "$PKZIP" -u OLD.ZIP A.TXT
expect_same "temporaries after the next run" "$(left)" ""
expect_same "the user's thesis after the sweep" "$(cat ".goby-stage-$dead-thesis/ch1.tex" 2>&1)" thesis

# A recursion keeps to the tree: past a link to /sys and one to .., it ends at once with
# the real files only (a link to a file is the file); it keeps no aliases for the
# directories it passes through.
mkdir -p TREE/SUB
printf 'a\n' >TREE/A.TXT
printf 'b\n' >"TREE/SUB/Long Name.txt"
ln -s /sys TREE/SYS
ln -s .. TREE/SUB/UP
ln -s "$WORK/B.TXT" TREE/FILELINK.TXT
expect_status 0 timeout 20 "$PKZIP" -rp TREE.ZIP "$WORK/TREE/*.*"
expect_same "the recursion's members" "$(unzip -Z1 TREE.ZIP | sorted | tr '\n' ' ')" \
    "TREE/A.TXT TREE/FILELINK.TXT TREE/SUB/Long Name.txt "
expect_same "the file behind a link" "$(unzip -p TREE.ZIP TREE/FILELINK.TXT)" b
expect_same "aliases kept for a recursion" "$(find "$XDG_STATE_HOME" -path '*aliases*' -type f)" ""

# ARC too takes a link to a file as the file, wherever the link points from.
mkdir -p DEEP/ER
printf 'deep\n' >DEEP/C.TXT
ln -s ../C.TXT DEEP/ER/REL.TXT
expect_status 0 "$ARC" a LINKED.ARC DEEP/ER/REL.TXT
mkdir LX && (cd LX && arc x ../LINKED.ARC >/dev/null 2>&1)
expect_same "the file behind a relative link" "$(cat LX/REL.TXT 2>&1)" deep

# A move on a full disk says what happened, and keeps the archive and the file. A small
# file system of its own, where the test may mount one.
mkdir FULL
if mount -t tmpfs -o size=256k tmpfs FULL 2>/dev/null; then
    trap 'umount "$WORK/FULL"; rm -rf "$WORK" "$XDG_STATE_HOME"' EXIT
    head -c 50000 /dev/urandom >FULL/BIG.BIN
    expect_status 0 "$ARC" a FULL/OLD.ARC FULL/BIG.BIN
    expect_status 0 "$PKPAK" -l FULL/OLD.PAK FULL/BIG.BIN
    rm FULL/BIG.BIN
    head -c 10000 /dev/urandom >FULL/M.BIN
    head -c "$(( $(df -B1 --output=avail FULL | tail -n 1) - 30000 ))" /dev/zero >FULL/FILLER
    for move in "$ARC m FULL/OLD.ARC" "$PKPAK -ma FULL/OLD.PAK"; do
        archive=${move##* }
        before=$(md5sum <"$archive")
        expect_status 3 $move FULL/M.BIN
        expect_output "Cannot copy $WORK/$archive: No space left on device"
        expect_same "$archive on a full disk" "$(md5sum <"$archive")" "$before"
        [ -e FULL/M.BIN ] || fail "$archive: a move on a full disk deleted the file"
    done
    # A member that does not fit fails the unpacking and leaves nothing of it, in
    # every format the programs unpack themselves.
    head -c 100000 /dev/urandom >BIG.BIN
    "$PKZIP" FULL.ZIP BIG.BIN >/dev/null && "$LHA" a FULL.LZH BIG.BIN >/dev/null &&
        "$ZOO" a FULL.ZOO BIG.BIN >/dev/null || fail "the archives for a full disk"
    for unpack in "$PKUNZIP FULL.ZIP" "$LHA e FULL.LZH" "$ZOO e FULL.ZOO"; do
        rm -rf FULL/OUT && mkdir FULL/OUT
        expect_status 3 $unpack "$WORK/FULL/OUT"
        expect_output "BIG.BIN: cannot be written: No space left on device"
        expect_same "$unpack on a full disk: what is left" "$(ls -A FULL/OUT)" ""
    done
else
    echo "SKIP: a full disk (no tmpfs may be mounted here)"
fi

# A file system whose rename cannot refuse to replace (NFS, 9p, and here bindfs, as
# FUSE gives it): every format unpacks there, and keeps a file that is there.
mkdir BOUND BOUND_BACK
if command -v bindfs >/dev/null && bindfs BOUND_BACK BOUND 2>/dev/null; then
    trap 'umount "$WORK/BOUND"; umount "$WORK/FULL" 2>/dev/null; rm -rf "$WORK" "$XDG_STATE_HOME"' EXIT
    "$ZOO" a SWEPT.ZOO A.TXT >/dev/null
    for unpack in "$PKUNZIP OLD.ZIP" "$ARC x SWEPT.ARC" "$LHA e SWEPT.LZH" "$ZOO e SWEPT.ZOO"; do
        rm -rf BOUND/OUT && mkdir BOUND/OUT
        expect_status 0 $unpack "$WORK/BOUND/OUT"
        expect_same "$unpack on bindfs" "$(cat BOUND/OUT/A.TXT 2>&1)" a
        printf 'mine\n' >BOUND/OUT/A.TXT
        expect_status 0 $unpack "$WORK/BOUND/OUT"
        expect_same "$unpack on bindfs: the file there" "$(cat BOUND/OUT/A.TXT)" mine
        ls -A BOUND/OUT | grep -q '^\.goby' && fail "$unpack on bindfs: a temporary was left"
    done
else
    echo "SKIP: a file system without renames that refuse to replace (no bindfs, or no FUSE)"
fi

# Another user and their links: root alone can be the second user here.
other=4242
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
    echo "SKIP: another user's links and archives (not root, or no setpriv)"
    finish
fi
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups "$@"; }
chmod 711 "$WORK"

# A sticky, world-writable directory, another user's link in it at the archive's name:
# not written through, by any program; the user's own link there is.
mkdir -m 1777 SHARED
for archive in KEEP.ZIP KEEP.ARC KEEP.PAK KEEP.LZH KEEP.ZOO; do
    case $archive in
        *.ZIP) write=("$PKZIP" -u) ;;
        *.ARC) write=("$ARC" a) ;;
        *.PAK) write=("$PKPAK" -l) ;;
        *.LZH) write=("$LHA" a) ;;
        *.ZOO) write=("$ZOO" a) ;;
    esac
    expect_status 0 "${write[@]}" "$archive" A.TXT
    before=$(md5sum <"$archive")
    as_other ln -s "$WORK/$archive" "SHARED/$archive"
    expect_status 2 "${write[@]}" "SHARED/$archive" B.TXT
    expect_output "another user's link"
    expect_same "$archive through another user's link" "$(md5sum <"$archive")" "$before"
    expect_same "$archive: the link" "$(readlink "SHARED/$archive")" "$WORK/$archive"
    ln -s "$WORK/$archive" "SHARED/MY$archive"
    expect_status 0 "${write[@]}" "SHARED/MY$archive" B.TXT
    [ "$(md5sum <"$archive")" != "$before" ] || fail "$archive: the user's own link was not followed"
done

# Nor at the name of a backup beside the archive.
expect_status 0 "$ARC" a SHARED/OWN.ARC A.TXT
as_other ln -s "$WORK/B.TXT" SHARED/OWN.BAK
"$ARC" ab SHARED/OWN.ARC B.TXT </dev/null >out 2>&1
expect_same "the file behind another user's link at the backup's name" "$(cat B.TXT)" b
expect_same "the backup's name" "$(readlink SHARED/OWN.BAK)" "$WORK/B.TXT"

# A directory the user cannot read, under a recursion: named, with status 1, and the
# rest taken.
mkdir -p LOCKED/OPEN LOCKED/SHUT
printf 'o\n' >LOCKED/OPEN/O.TXT
printf 's\n' >LOCKED/SHUT/S.TXT
chmod 755 LOCKED LOCKED/OPEN
chmod 700 LOCKED/SHUT
mkdir -m 1777 OUT2
TMPDIR=$WORK/OUT2 expect_status 1 as_other "$PKZIP" -rp OUT2/L.ZIP "$WORK/LOCKED/*.*"
expect_output "$WORK/LOCKED/SHUT: cannot be read"
expect_same "taken past the unreadable one" "$(unzip -Z1 OUT2/L.ZIP | tr '\n' ' ')" "LOCKED/OPEN/O.TXT "

# Root's update of a user's archive: still the user's, with its mode.
for archive in U.ZIP U.ARC U.PAK U.LZH U.ZOO; do
    case $archive in
        *.ZIP) write=("$PKZIP" -u) ;;
        *.ARC) write=("$ARC" a) ;;
        *.PAK) write=("$PKPAK" -l) ;;
        *.LZH) write=("$LHA" a) ;;
        *.ZOO) write=("$ZOO" a) ;;
    esac
    expect_status 0 "${write[@]}" "$archive" A.TXT
    chown "$other:$other" "$archive"
    chmod 600 "$archive"
    expect_status 0 "${write[@]}" "$archive" B.TXT
    expect_same "$archive's owner and mode" "$(stat -c '%u:%g %a' "$archive")" "$other:$other 600"
done
finish
