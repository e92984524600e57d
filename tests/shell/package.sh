#!/usr/bin/env bash
# Builds the Debian package from the build and checks it: its name, its control fields,
# Depends naming the host archivers and the package of every shared library the
# programs link, and exactly what `make install` puts under /usr, stripped.
# Usage: package.sh BUILD_DIR
set -u
build=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/goby-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; echo "FAIL: cpack"; exit 1; }
version=$("$build/goby" --version </dev/null | sed 's/^goby //')
deb=$tmp/out/goby_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$tmp/out"; echo "FAIL: no $(basename "$deb")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = goby ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=" $(field Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' | tr '\n' ' ')"
for tool in zip unzip arc unar; do
    [[ $depends == *" $tool "* ]] || fail "Depends does not name $tool: $depends"
done

# What the package holds is what an installation under /usr holds.
DESTDIR=$tmp/root cmake --install "$build" --prefix /usr --strip >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install"; }
(cd "$tmp/root" && find . -mindepth 1 ! -type d | sort) >"$tmp/installed"
dpkg-deb -c "$deb" >"$tmp/listing"
awk '$1 !~ /^d/ { print $6 }' "$tmp/listing" | sort >"$tmp/packaged"
diff -u "$tmp/installed" "$tmp/packaged" >"$tmp/files.diff" ||
    { fail "the package's files differ from an installation under /usr"; cat "$tmp/files.diff"; }
grep -qx './usr/share/man/man1/goby.1' "$tmp/packaged" || fail "no manual page in the package"
grep -q ' ./usr/libexec/goby/arc -> pkzip$' "$tmp/listing" ||
    fail "the archiver programs' names are not links to pkzip"

# The package that holds a library file; with /lib merged into /usr, dpkg may know
# the file under either name.
owner_of() {
    local path
    for path in "$1" "/usr$1" "${1#/usr}"; do
        dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1 | grep . && return 0
    done
    return 0
}

dpkg-deb -x "$deb" "$tmp/unpacked"
for program in usr/bin/goby usr/libexec/goby/pkzip; do
    for root in "$tmp/unpacked" "$tmp/root"; do
        readelf -S "$root/$program" | grep -qE '\.(debug_info|symtab)\b' &&
            fail "$root/$program is not stripped"
    done
    # Every shared library the program links comes from a package Depends names; what
    # those libraries link in turn their own packages bring.
    needed=" $(readelf -d "$tmp/unpacked/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
    for library in $(ldd "$tmp/unpacked/$program" |
        awk -v needed="$needed" '$2 == "=>" && $3 ~ /^\// && index(needed, " " $1 " ") { print $3 }'); do
        owner=$(owner_of "$library")
        [ -n "$owner" ] || { fail "no package holds $library"; continue; }
        [[ $depends == *" $owner "* ]] || fail "Depends does not name $owner ($library): $depends"
    done
done

# The packaged goby finds its guide from its own place, as an installed one does.
first_line=$(head -1 "$tmp/unpacked/usr/share/goby/GOBY.DOC" | tr -d '\r')
shown=$(cd "$tmp" && PATH=/usr/bin:/bin "$tmp/unpacked/usr/bin/goby" '?' </dev/null | head -1 | tr -d '\r')
[ "$shown" = "$first_line" ] || fail "the packaged goby '?' began with [$shown]"

[ "$failures" -eq 0 ] && echo "package: all passed"
exit $((failures > 0))
