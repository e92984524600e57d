#!/usr/bin/env bash
# Real archives of other LHA programs: LHA tests and unpacks each as `lhasa x` does (the
# same files and directories under the same paths with the same bytes, names compared
# without regard to case, since LHA keeps the stored case where lhasa lower-cases MS-DOS
# names; links passed over by rule), and an update keeps every old member byte for byte.
. "$(dirname "$0")/programs_lib.sh" "$1"
LHA=$PROGRAMS/lha
CORPUS=${GOBY_LZH_CORPUS:-/work/shared/corpus/lzh}
command -v lhasa >/dev/null || { echo "SKIP: no lhasa"; exit 0; }
[ -d "$CORPUS" ] || { echo "SKIP: no corpus at $CORPUS"; exit 0; }

# archive  test  unpack  update: the statuses LHA gives where they are not 0.
# lhasa stops without a word where a header is beyond it; LHA says the archive is
# damaged there, after the members before it. LH2's archive of extended attributes
# holds a file "subdir" and then "subdir/subdir2/hello.txt": lhasa stops there with an
# error, LHA passes over that member and unpacks the rest.
exceptions="
lha_amiga_122__lh0_dirs_bug      3 3 3
lha_unix114i__h0_subdir          3 3 3
lh2_222__easubdir                0 1 0
lha_unix114i__h0_symlink         0 1 0
lha_unix114i__h1_symlink         0 1 0
lha_unix114i__h1_symlink2        0 1 0
lha_unix114i__h1_symlink3        0 1 0
lha_unix114i__h2_symlink         0 1 0
lha_unix114i__h2_symlink2        0 1 0
lha_unix114i__h2_symlink3        0 1 0
"
statuses() {  # statuses NAME: its test, unpack and update statuses
    local row
    row=$(printf '%s\n' "$exceptions" | awk -v n="$1" '$1 == n { print $2, $3, $4 }')
    echo "${row:-0 0 0}"
}

# same_as_lhasa LHASA_DIR LHA_DIR [whole]: the files and directories of both, by path
# without regard to case, and each file's bytes; where lhasa stopped at an error (not
# whole), what it made is there alike. A directory lhasa made for links alone is not.
same_as_lhasa() {
    python3 - "$1" "$2" "${3:-whole}" <<'PY'
import os, sys
def tree(top):
    found = {}
    for root, dirs, files in os.walk(top, topdown=False):
        for name in dirs + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, top).lower()
            if os.path.islink(path):
                continue
            if os.path.isdir(path):
                inside = [k for k in found if k.startswith(key + "/")]
                if not inside and os.listdir(path):
                    continue
                found[key] = None
            else:
                found[key] = open(path, "rb").read()
    return found
want, got = tree(sys.argv[1]), tree(sys.argv[2])
for key in sorted(set(want) | set(got)):
    if key not in got:
        print("missing:", key)
    elif key not in want:
        if sys.argv[3] == "whole":
            print("not in lhasa's:", key)
    elif want[key] != got[key]:
        print("other bytes:", key)
PY
}

printf 'new member\n' >NEW.TXT
count=0
for archive in "$CORPUS"/*.lzh; do
    name=$(basename "$archive" .lzh)
    read -r want_test want_unpack want_update <<<"$(statuses "$name")"
    count=$((count + 1))
    expect_status "$want_test" "$LHA" t "$archive"
    rm -rf L G && mkdir L G
    whole=whole
    (cd L && lhasa x "$archive" >/dev/null 2>&1) || whole=part
    expect_status "$want_unpack" "$LHA" e "$archive" "$WORK/G"
    difference=$(same_as_lhasa L G $whole)
    [ -z "$difference" ] || fail "$name unpacks otherwise than lhasa's: $difference"
    [ -z "$(find G -name 'goby*')" ] || fail "$name: a part-written member was left"

    # An update of a new file: the old members, up to the end mark, stay byte for byte.
    cp "$archive" U.LZH && chmod u+w U.LZH
    expect_status "$want_update" "$LHA" u U.LZH "$WORK/NEW.TXT"
    old_size=$(stat -c %s "$archive")
    if [ "$want_update" -ne 0 ]; then
        cmp -s "$archive" U.LZH || fail "$name: a refused update changed the archive"
        continue
    fi
    cmp -s -n $((old_size - 1)) "$archive" U.LZH || fail "$name: an old member changed"
    lhasa t U.LZH >/dev/null 2>&1 || fail "$name: lhasa t fails on the updated archive"
    expect_status 0 "$LHA" t U.LZH
    expect_same "$name: the new member" "$(lhasa pq U.LZH NEW.TXT)" "new member"
done
[ "$count" -gt 0 ] || fail "no archives in $CORPUS"
echo "$count archives of other LHA programs"
finish
