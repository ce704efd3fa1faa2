#!/usr/bin/env bash
# Formats every manual page with all of groff's warnings on; any warning fails.
set -uo pipefail
status=0
for page in "$@"; do
    warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$page:"; echo "$warnings"; status=1; }
    if command -v mandoc > /dev/null; then
        mandoc -Tlint -W warning "$page" || status=1
    fi
done
exit $status
