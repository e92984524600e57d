#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed goby '?' from
# another directory, with no terminal: it pages the installed GOBY.DOC whole.
# Usage: install.sh BUILD_DIR
set -u
build=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/goby-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }
for f in bin/goby libexec/goby/pkzip libexec/goby/arc; do
    [ -x "$prefix/$f" ] || fail "$f not installed as a program"
done
for f in share/goby/GOBY.DOC share/man/man1/goby.1.gz share/doc/goby/copyright share/doc/goby/changelog.gz; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done

# A last line only the installed copy holds shows which file was paged.
printf 'INSTALLED COPY\n' >>"$prefix/share/goby/GOBY.DOC"
mkdir "$tmp/elsewhere" && cd "$tmp/elsewhere" || exit 1
PATH=/usr/bin:/bin "$prefix/bin/goby" '?' </dev/null >out 2>err
status=$?
[ "$status" -eq 0 ] || fail "goby '?' gave status $status: $(cat err)"
{ tr -d '\r' <"$prefix/share/goby/GOBY.DOC"; printf '\nGOBY Ver. 2.02--Menu Front End for PKZIP\n'; } >expected
tr -d '\r' <out | diff -u expected - >diff.out || { fail "the output is not GOBY.DOC whole"; head -20 diff.out; }
if LC_ALL=C grep -q $'\e' out; then fail "escape sequences in the output"; fi

# The installed programs are found from the installed goby: drive Y: is libexec/goby.
PATH=/usr/bin:/bin "$prefix/bin/goby" --version >version </dev/null
[ "$(cat version)" = "goby 2.02" ] || fail "--version gave [$(cat version)]"

[ "$failures" -eq 0 ] && echo "install: all passed"
exit $((failures > 0))
