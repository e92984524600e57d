#!/usr/bin/env bash
# The manual page renders with man -l without a warning; GOBY.DOC keeps to 78 columns.
# Usage: manual_page.sh SOURCE_DIR
set -u
doc=$1/doc
failures=0
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$doc/goby.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "FAIL: man -l warns:"; echo "$warnings"; failures=$((failures + 1)); }
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$doc/goby.1" 2>/dev/null)
grep -q "EXIT STATUS" <<<"$rendered" || { echo "FAIL: nothing rendered"; failures=$((failures + 1)); }
long=$(awk 'length > 78 { printf "%d: %s\n", NR, $0 }' "$doc/GOBY.DOC")
[ -z "$long" ] || { echo "FAIL: GOBY.DOC lines past 78 columns:"; echo "$long"; failures=$((failures + 1)); }
if LC_ALL=C grep -nP '[^\x20-\x7e]' "$doc/GOBY.DOC"; then
    echo "FAIL: GOBY.DOC holds bytes other than printable ASCII"; failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "manual page: all passed"
exit $((failures > 0))
