#!/usr/bin/env bash
# How fast the companion searches, against cat of the same files, on the machine's own binaries.
#
#   bench/throughput.sh [companion]        default: build/bin/datewise-cli
#
# Builds (once, kept in BENCH_DIR) a corpus of system libraries, /usr/bin and, when present, Wine's
# 16-bit modules; 100,000 files of 2 KB; and a dense set with an anchor every 512 bytes. Then it
# prints, with the page cache warm and the best of RUNS runs: MB/s and the ratio to cat for search
# and wide on one thread and on every core (cat then runs on as many processes), files per second
# on the small files, MB/s on the dense set, and the peak memory of each run.
#
# Environment: BENCH_DIR (default build/bench-corpus), BENCH_MB (real corpus, default 1024),
# RUNS (default 3), JOBS (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/bin/datewise-cli}")
dir=${BENCH_DIR:-build/bench-corpus}
corpus_mb=${BENCH_MB:-1024}
runs=${RUNS:-3}
jobs=${JOBS:-$(nproc)}

make_corpus() {
    mkdir -p "$dir"
    if [ ! -e "$dir/real.done" ]; then
        rm -rf "$dir/real" && mkdir -p "$dir/real"
        local left=$((corpus_mb * 1000 * 1000))
        # Wine's 16-bit modules first: they are few and they are what the patterns are for.
        while IFS= read -r -d '' file && [ "$left" -gt 0 ]; do
            local size
            size=$(stat -c %s "$file")
            mkdir -p "$dir/real$(dirname "$file")"
            cp "$file" "$dir/real$file"
            left=$((left - size))
        done < <(find /usr/lib/i386-linux-gnu/wine /usr/lib/x86_64-linux-gnu /usr/bin \
            -type f -size +0 -print0 2> /dev/null)
        touch "$dir/real.done"
    fi
    if [ ! -e "$dir/small.done" ]; then
        rm -rf "$dir/small"
        python3 - "$dir/small" <<'EOF'
import os, sys
root = sys.argv[1]
source = open("/usr/bin/bash", "rb").read()
for d in range(100):
    os.makedirs(f"{root}/D{d:02}")
    for f in range(1000):
        at = ((d * 1000 + f) * 2048) % (len(source) - 2048)
        with open(f"{root}/D{d:02}/F{f:03}.EXE", "wb") as out:
            out.write(source[at:at + 2048])
EOF
        touch "$dir/small.done"
    fi
    if [ ! -e "$dir/dense.done" ]; then
        rm -rf "$dir/dense" && mkdir -p "$dir/dense"
        python3 - "$dir/dense" <<'EOF'
import sys
root = sys.argv[1]
source = open("/usr/bin/bash", "rb").read()
# Every 512 bytes an anchor of each pattern file: MOV AH,04/INT 1Ah, 1900, CMP AX,imm8, "19".
anchors = [b"\xB4\x04\xCD\x1A", b"\x2D\x6C\x07", b"\x83\xF8\x63", b"\x31\x39"]
for n in range(4):
    block = bytearray()
    for i in range(64 * 1024 * 1024 // 512):
        at = (i * 512) % (len(source) - 512)
        piece = bytearray(source[at:at + 512])
        anchor = anchors[i % len(anchors)]
        piece[100:100 + len(anchor)] = anchor
        block += piece
    open(f"{root}/DENSE{n}.BIN", "wb").write(block)
EOF
        touch "$dir/dense.done"
    fi
}

bytes_of() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s}'; }
files_of() { find "$1" -type f | wc -l; }

# Best wall time of runs runs, in seconds, and the peak memory of the last one in KB.
best_of() {
    local best="" t0 t1 elapsed
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        /usr/bin/time -f %M -o "$dir/time.out" "$@" > /dev/null 2>&1 || true
        t1=$(date +%s%N)
        elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
        if [ -z "$best" ] || awk -v e="$elapsed" -v b="$best" 'BEGIN {exit !(e < b)}'; then
            best=$elapsed
        fi
    done
    echo "$best $(tail -1 "$dir/time.out")"
}

cat_tree() { find "$1" -type f -print0 | xargs -0 cat > /dev/null; }
cat_tree_parallel() { find "$1" -type f -print0 | xargs -0 -P "$jobs" -n 32 cat > /dev/null; }
export -f cat_tree cat_tree_parallel
export jobs

knows_jobs=0
"$cli" --help | grep -q -- '--jobs' && knows_jobs=1

search() { # command tree threads
    local threads=()
    [ "$knows_jobs" = 1 ] && threads=(-j "$3")
    "$cli" "$1" --all-files "${threads[@]}" "$2"
}
export -f search
export cli knows_jobs

make_corpus
cat_tree "$dir" # the page cache warm

row() { # label "seconds peak-KB" bytes-or-files unit "reference-seconds ..."
    local measured=($2) reference=($5)
    awk -v l="$1" -v s="${measured[0]}" -v m="${measured[1]}" -v n="$3" -v u="$4" \
        -v r="${reference[0]}" 'BEGIN {
        rate = u == "MB/s" ? n / s / 1e6 : n / s
        printf "%-34s %8.3f s %12.1f %-8s %6.2fx cat %8.1f MB peak\n", l, s, rate, u, s / r, m / 1024
    }'
}

real_bytes=$(bytes_of "$dir/real")
small_files=$(files_of "$dir/small")
dense_bytes=$(bytes_of "$dir/dense")
echo "companion: $cli"
echo "corpus: $(files_of "$dir/real") files, $((real_bytes / 1000000)) MB; $small_files small files;" \
    "dense $((dense_bytes / 1000000)) MB; $jobs cores; best of $runs"
echo

cat1=$(best_of bash -c 'cat_tree "$0"' "$dir/real")
row "cat, one process" "$cat1" "$real_bytes" MB/s "$cat1"
catn=$(best_of bash -c 'cat_tree_parallel "$0"' "$dir/real")
row "cat, $jobs processes" "$catn" "$real_bytes" MB/s "$catn"
for command in search wide; do
    t=$(best_of bash -c 'search "$0" "$1" 1' "$command" "$dir/real")
    row "$command -j 1" "$t" "$real_bytes" MB/s "$cat1"
    if [ "$knows_jobs" = 1 ]; then
        t=$(best_of bash -c 'search "$0" "$1" "$jobs"' "$command" "$dir/real")
        row "$command -j $jobs" "$t" "$real_bytes" MB/s "$catn"
    fi
done
echo
small_cat=$(best_of bash -c 'cat_tree "$0"' "$dir/small")
row "cat, small files" "$small_cat" "$small_files" files/s "$small_cat"
for threads in 1 "$jobs"; do
    [ "$threads" != 1 ] && [ "$knows_jobs" = 0 ] && continue
    t=$(best_of bash -c 'search search "$0" "$1"' "$dir/small" "$threads")
    row "search -j $threads, small files" "$t" "$small_files" files/s "$small_cat"
done
echo
dense_cat=$(best_of bash -c 'cat_tree "$0"' "$dir/dense")
row "cat, dense" "$dense_cat" "$dense_bytes" MB/s "$dense_cat"
for command in search wide; do
    t=$(best_of bash -c 'search "$0" "$1" 1' "$command" "$dir/dense")
    row "$command -j 1, dense" "$t" "$dense_bytes" MB/s "$dense_cat"
done
