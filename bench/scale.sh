#!/usr/bin/env bash
# How the companion's time grows with the size of its input: Undo of a log of many records, and a
# search of a --files-from list of many names in one folder (against the same folder as one
# target). Each is measured at a tenth of its size and at its size: a time that grows by about ten
# is proportional to the input, one that grows by a hundred is the square of it.
#
#   bench/scale.sh [companion]        default: build/bin/datewise-cli
#
# Environment: BENCH_DIR (default build/bench-scale), RECORDS (default 1000000), NAMES (default
# 100000), RUNS (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/bin/datewise-cli}")
dir=$(realpath -m "${BENCH_DIR:-build/bench-scale}")
records=${RECORDS:-1000000}
names=${NAMES:-100000}
runs=${RUNS:-1}
patterns="$(dirname "$cli")/Pattern.KRV"

mkdir -p "$dir"
export XDG_DATA_HOME="$dir/data" HOME="$dir"
mkdir -p "$XDG_DATA_HOME"

# Best wall time of RUNS runs of the command, in seconds.
best() {
    local best_ns=""
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1 || true
        end=$(date +%s%N)
        if [ -z "$best_ns" ] || [ $((end - start)) -lt "$best_ns" ]; then
            best_ns=$((end - start))
        fi
    done
    printf '%d.%02d' $((best_ns / 1000000000)) $((best_ns / 10000000 % 100))
}

# A tree of FILES files with PER patched instances each, and a log that records every one as
# changed: Undo puts every instance back. The tree is made afresh before each Undo.
make_undo_case() {
    local count=$1 case_dir=$2
    local files=$((count / 100 > 0 ? count / 100 : 1))
    local per=$((count / files))
    rm -rf "$case_dir" && mkdir -p "$case_dir/tree"
    python3 - "$case_dir" "$files" "$per" <<'EOF'
import os, sys
case, files, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
found = bytes([0xB8, 0x6C, 0x07, 0x3D, 0x01, 0x02])
patched = bytes([0xB8, 0x6C, 0x07, 0x3D, 0x90, 0x90])
filler = bytes((i * 7) % 0x70 for i in range(26))
hexof = lambda b: "".join("%02X " % x for x in b)
block = filler + patched  # an instance every 32 bytes
with open(os.path.join(case, "log"), "w", newline="") as log:
    for f in range(files):
        path = os.path.join(case, "tree", "F%06d.COM" % f)
        with open(path, "wb") as out:
            out.write(block * per)
        for i in range(per):
            at = i * 32 + len(filler)
            log.write("Find In %s at %d, (F_0)\r\n%s\r\nRepl With \r\n%s\r\n\r\n"
                      % (path, at, hexof(found), hexof(patched)))
EOF
    cp -r "$case_dir/tree" "$case_dir/tree.fixed"
}

undo_time() {
    local count=$1 case_dir="$dir/undo-$1"
    make_undo_case "$count" "$case_dir"
    rm -rf "$case_dir/tree" && cp -r "$case_dir/tree.fixed" "$case_dir/tree"
    runs=1 best "$cli" undo -q --log "$case_dir/log" "$case_dir/tree"
}

# NAMES files in one folder and the list of their names.
make_names_case() {
    local count=$1 case_dir="$dir/names-$1"
    if [ ! -e "$case_dir/done" ]; then
        rm -rf "$case_dir" && mkdir -p "$case_dir/tree"
        python3 - "$case_dir" "$count" <<'EOF'
import os, sys
case, count = sys.argv[1], int(sys.argv[2])
body = bytes((i * 7) % 0x70 for i in range(64))
with open(os.path.join(case, "list"), "w") as names:
    for n in range(count):
        path = os.path.join(case, "tree", "F%06d.COM" % n)
        with open(path, "wb") as out:
            out.write(body)
        names.write(path + "\n")
EOF
        touch "$case_dir/done"
    fi
}

echo "Undo of a log of N records (100 per file)"
for count in $((records / 10)) "$records"; do
    printf '  %9d records: %s s\n' "$count" "$(undo_time "$count")"
done

echo "search --files-from of N names in one folder (and the folder as one target)"
for count in $((names / 10)) "$names"; do
    make_names_case "$count"
    listed=$(best "$cli" search -q --patterns "$patterns" --files-from "$dir/names-$count/list")
    whole=$(best "$cli" search -q --patterns "$patterns" "$dir/names-$count/tree")
    printf '  %9d names: %s s   (one target: %s s)\n' "$count" "$listed" "$whole"
done
