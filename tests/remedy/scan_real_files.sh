#!/usr/bin/env bash
# Search and Wide Search with the shipped pattern files over trees of real executables: whether
# they finish cleanly, how many instances each file reports, which patterns fire on how many
# files, and the time taken (with the files already in the page cache).
#
# scan_real_files.sh BUILD_BIN_DIR PATTERN_SOURCE_DIR TREE...
#   e.g. scan_real_files.sh build/bin data /usr/bin /usr/lib/x86_64-linux-gnu
set -euo pipefail

if [ "$#" -lt 3 ]; then
    echo "usage: $0 BUILD_BIN_DIR PATTERN_SOURCE_DIR TREE..." >&2
    exit 2
fi
bin=$1 sources=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# F_n of a written file -> the entry's name in its source, by the find text without fillers.
names() {
    python3 - "$1" "$2" <<'EOF'
import re, sys

def entries(lines, canonical):
    i = 0
    while i < len(lines):
        if lines[i].startswith('@'):
            i += 2
            continue
        yield lines[i].split()[1], canonical(lines[i + 1])
        i += 3

source = [l.rstrip('\r\n') for l in open(sys.argv[1])]
source = [l for l in source if l.strip() and l.lstrip()[0] not in ';*' and ord(l.lstrip()[0]) >= 32]
written = [l.rstrip('\r\n') for l in open(sys.argv[2])]
by_text = {text: name for name, text in entries(source, lambda t: t.replace(' ', '').upper())}
for name, text in entries(written, lambda t: re.sub('[G-Zg-z]', '', t)):
    print(name, by_text.get(text, '?'))
EOF
}

for pair in search:Pattern wide:Search; do
    names "$sources/${pair#*:}.Sav" "$bin/${pair#*:}.KRV" >"$work/${pair#*:}.names"
done

for tree in "$@"; do
    read -r megabytes files < <(find "$tree" -type f -printf '%s\n' |
        awk '{s += $1} END {printf "%.1f %d\n", s / 1e6, NR}')
    echo "== $tree: $megabytes MB in $files files"
    find "$tree" -type f -exec cat {} + >/dev/null 2>&1 || true
    for pair in search:Pattern wide:Search; do
        command=${pair%:*} file=${pair#*:}
        log="$work/$file.log"
        rm -f "$log"
        start=$(date +%s.%N)
        status=0
        "$bin/datewise-cli" "$command" --all-files --patterns "$bin/$file.KRV" --log "$log" \
            "$tree" >"$work/out" 2>&1 || status=$?
        seconds=$(echo "$(date +%s.%N) - $start" | bc)
        summary=$(grep 'File(s) Searched' "$work/out" || echo 'no summary')
        printf '  %-6s %s.KRV: exit %d, %.2f s (%.0f MB/s): %s\n' "$command" "$file" "$status" \
            "$seconds" "$(echo "$megabytes / $seconds" | bc -l)" "$summary"
        [ -f "$log" ] || continue
        grep '^Find In' "$log" | sed -E 's/^Find In (.*) at -?[0-9]+, \((F_[0-9]+)\)\r?$/\2\t\1/' |
            sort | uniq -c | awk '{print $2}' | sort | uniq -c >"$work/files" || true
        grep '^Find In' "$log" | sed -E 's/.*\((F_[0-9]+)\)\r?$/\1/' | sort | uniq -c \
            >"$work/inst" || true
        while read -r record name; do
            instances=$(awk -v r="$record" '$2 == r {print $1}' "$work/inst")
            [ -n "$instances" ] || continue
            infiles=$(awk -v r="$record" '$2 == r {print $1}' "$work/files")
            printf '    %-22s %6d instances in %5d files\n' "$name" "$instances" "$infiles"
        done <"$work/$file.names"
    done
done
