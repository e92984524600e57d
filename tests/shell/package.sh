#!/usr/bin/env bash
# Builds the Debian package from the build and checks it: its name, its control fields,
# Depends naming the host archivers and the package of every shared library the
# programs link, unar recommended, exactly what `make install` puts under /usr,
# stripped, a true Installed-Size, the documents Debian's rules ask for, and lintian.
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
# The Maintainer is the build's setting, whoever publishes.
maintainer=$(sed -n 's/^GOBY_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$maintainer" ] && [ "$(field Maintainer)" = "$maintainer" ] ||
    fail "Maintainer [$(field Maintainer)], the build's setting [$maintainer]"
[ -n "$(field Description)" ] || fail "no Description"
names() { field "$1" | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' | tr '\n' ' '; }
depends=" $(names Depends)"
for tool in zip unzip arc; do
    [[ $depends == *" $tool "* ]] || fail "Depends does not name $tool: $depends"
done
# unar reads only PAK's own methods, and brings a great deal with it.
[[ $depends == *" unar "* ]] && fail "Depends names unar: $depends"
[ "$(names Recommends)" = "unar " ] || fail "Recommends: $(field Recommends)"

# What the package holds is what an installation under /usr holds.
DESTDIR=$tmp/root cmake --install "$build" --prefix /usr --strip >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; fail "cmake --install"; }
(cd "$tmp/root" && find . -mindepth 1 ! -type d | sort) >"$tmp/installed"
dpkg-deb -c "$deb" >"$tmp/listing"
awk '$1 !~ /^d/ { print $6 }' "$tmp/listing" | sort >"$tmp/packaged"
diff -u "$tmp/installed" "$tmp/packaged" >"$tmp/files.diff" ||
    { fail "the package's files differ from an installation under /usr"; cat "$tmp/files.diff"; }
for f in share/man/man1/goby.1.gz share/doc/goby/copyright share/doc/goby/changelog.gz; do
    grep -qx "./usr/$f" "$tmp/packaged" || fail "no /usr/$f in the package"
done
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

# Installed-Size as dpkg-gencontrol counts it: each file its size in KiB rounded up,
# each directory and link 1 KiB.
size_kib=$(find "$tmp/unpacked" \( -type f -printf 'file %s\n' \) -o -printf 'other\n' |
    awk '$1 == "file" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
[ "$(field Installed-Size)" = "$size_kib" ] ||
    fail "Installed-Size $(field Installed-Size) KiB, installed $size_kib KiB"

# The documents: a machine-readable copyright file; the changelog and the manual page
# as gzip -9n makes them (no name or time inside), the changelog's last entry this
# version, signed by the Maintainer.
doc=$tmp/unpacked/usr/share/doc/goby
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable: $(head -1 "$doc/copyright")"
for paragraph in '^Files: \*$' '^Copyright: .' '^License: .'; do
    grep -q "$paragraph" "$doc/copyright" || fail "the copyright file has no [$paragraph]"
done
for gz in "$doc/changelog.gz" "$tmp/unpacked/usr/share/man/man1/goby.1.gz"; do
    gzip -dc "$gz" | gzip -9n | cmp -s - "$gz" || fail "$(basename "$gz") is not as gzip -9n makes it"
done
entry=$(gzip -dc "$doc/changelog.gz" | head -1)
[[ $entry == "goby ($version) "* ]] || fail "the changelog's last entry is [$entry], not version $version"
gzip -dc "$doc/changelog.gz" | grep -m1 '^ -- ' | grep -qF " -- $maintainer  " ||
    fail "the changelog's last entry is not signed by [$maintainer]"

# lintian finds no error. A local build's address at localhost, the default, is the one
# thing it may reject (whoever publishes sets GOBY_PACKAGE_MAINTAINER).
local_address=()
[[ $maintainer == *@localhost\> ]] &&
    local_address=(--suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog)
lintian "${local_address[@]}" "$deb" >"$tmp/lintian" 2>&1 ||
    { fail "lintian gave status $?"; cat "$tmp/lintian"; }

# The packaged goby finds its guide from its own place, as an installed one does.
first_line=$(head -1 "$tmp/unpacked/usr/share/goby/GOBY.DOC" | tr -d '\r')
shown=$(cd "$tmp" && PATH=/usr/bin:/bin "$tmp/unpacked/usr/bin/goby" '?' </dev/null | head -1 | tr -d '\r')
[ "$shown" = "$first_line" ] || fail "the packaged goby '?' began with [$shown]"

[ "$failures" -eq 0 ] && echo "package: all passed"
exit $((failures > 0))
