#!/usr/bin/env bash
# The companion on the three shapes of tree users have, each beside cat and parallel cat of the
# same bytes in the same run, with the scaling curve over the job counts.
#
#   bench/shapes.sh [companion]        default: build/bin/datewise-cli
#
# Shapes: the tree of binaries and the 100,000 files of 2 KB of throughput.sh (the same corpus,
# built once in BENCH_DIR), and one large file made of the binaries (BENCH_LARGE_MB, default
# 2048). For each shape it prints the time of cat on one process, of cat on as many processes as
# the most jobs (a large file: as many ranges read at once), and of search (and wide on the large
# file) at every job count of JOBS_LIST, each with its ratio to cat and to parallel cat, whether
# its output is byte for byte that of -j 1, and whether it is at least as fast as half the jobs.
# With CALLS=1 it also counts the system calls of one run per shape (strace -c), per file.
#
# The page cache is warm (everything is read once first); each time is the best of RUNS runs.
# Ratios within one run are what to compare across machines: the absolute times depend on the
# machine and on whatever else it does.
#
# Environment: BENCH_DIR (default build/bench-corpus), BENCH_MB (tree of binaries, default
# 1024), BENCH_LARGE_MB, RUNS (default 3), JOBS_LIST (default "1 2 4 8 15" cut at the cores'
# double), CALLS.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/bin/datewise-cli}")
dir=${BENCH_DIR:-build/bench-corpus}
large_mb=${BENCH_LARGE_MB:-2048}
runs=${RUNS:-3}
cores=$(nproc)
jobs_list=${JOBS_LIST:-$(for j in 1 2 4 8 15; do [ "$j" -le $((cores * 2)) ] && echo "$j"; done)}
max_jobs=$(echo "$jobs_list" | tr ' ' '\n' | sort -n | tail -1)

# The tree of binaries and the small files, as throughput.sh makes them.
if [ ! -e "$dir/real.done" ] || [ ! -e "$dir/small.done" ]; then
    BENCH_DIR=$dir RUNS=1 bench/throughput.sh "$cli" > /dev/null
fi
large="$dir/large/DISK.IMG"
if [ ! -e "$dir/large.done" ] || [ "$(cat "$dir/large.done")" != "$large_mb" ]; then
    rm -rf "$dir/large" && mkdir -p "$dir/large"
    # The binaries end to end, again and again, up to the size: the bytes of a disk image.
    while [ "$(stat -c %s "$large" 2> /dev/null || echo 0)" -lt $((large_mb * 1024 * 1024)) ]; do
        find "$dir/real" -type f -print0 | sort -z | xargs -0 cat >> "$large"
    done
    truncate -s $((large_mb * 1024 * 1024)) "$large"
    echo "$large_mb" > "$dir/large.done"
fi

# Best wall time of runs runs, in seconds.
best_of() {
    local best="" t0 t1 elapsed
    for _ in $(seq "$runs"); do
        t0=$(date +%s%N)
        "$@" > /dev/null 2>&1 || true
        t1=$(date +%s%N)
        elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
        if [ -z "$best" ] || awk -v e="$elapsed" -v b="$best" 'BEGIN {exit !(e < b)}'; then
            best=$elapsed
        fi
    done
    echo "$best"
}

cat_tree() { find "$1" -type f -print0 | xargs -0 cat > /dev/null; }
cat_tree_parallel() { find "$1" -type f -print0 | xargs -0 -P "$2" -n 32 cat > /dev/null; }
# One file read as n ranges at once, the way n workers would.
cat_ranges() {
    local size blocks n=$2
    size=$(stat -c %s "$1")
    blocks=$(((size / 1048576 + n - 1) / n))
    for i in $(seq 0 $((n - 1))); do
        dd if="$1" of=/dev/null bs=1M skip=$((i * blocks)) count="$blocks" status=none &
    done
    wait
}
search() { "$cli" "$1" --all-files -j "$3" "$2"; }
export -f cat_tree cat_tree_parallel cat_ranges search
export cli

echo "companion: $cli"
echo "machine: $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg); best of $runs; jobs $jobs_list"

shape() { # label path command...
    local label=$1 path=$2
    shift 2
    local cat1 catn
    cat "$path" > /dev/null 2>&1 || cat_tree "$path" # the page cache warm
    if [ -f "$path" ]; then
        cat1=$(best_of cat "$path")
        catn=$(best_of bash -c 'cat_ranges "$0" "$1"' "$path" "$max_jobs")
    else
        cat1=$(best_of bash -c 'cat_tree "$0"' "$path")
        catn=$(best_of bash -c 'cat_tree_parallel "$0" "$1"' "$path" "$max_jobs")
    fi
    echo
    echo "== $label"
    printf '%-22s %8.3f s\n' "cat" "$cat1" "cat x $max_jobs" "$catn"
    for command in "$@"; do
        local half_time="" reference="$dir/out.$command.j1"
        search "$command" "$path" 1 > "$reference" 2> /dev/null || true
        declare -A took=()
        for j in $jobs_list; do
            search "$command" "$path" "$j" > "$dir/out.$command.j$j" 2> /dev/null || true
            local same=same
            cmp -s "$reference" "$dir/out.$command.j$j" || same=DIFFERENT
            local t
            t=$(best_of bash -c 'search "$0" "$1" "$2"' "$command" "$path" "$j")
            took[$j]=$t
            # Against the most jobs measured at or below half as many.
            local half=0 scaling="" h
            for h in $jobs_list; do
                if [ "$h" -le $((j / 2)) ] && [ -n "${took[$h]:-}" ] && [ "$h" -gt "$half" ]; then
                    half=$h
                fi
            done
            if [ "$half" -ge 1 ]; then
                scaling=$(awk -v t="$t" -v h="${took[$half]}" -v n="$half" \
                    'BEGIN {printf (t <= h * 1.05 ? "ok vs -j %d" : "SLOWER than -j %d"), n}')
            fi
            awk -v l="$command -j $j" -v t="$t" -v c="$cat1" -v p="$catn" -v s="$same" \
                -v k="$scaling" -v one="${took[1]}" 'BEGIN {
                printf "%-22s %8.3f s %6.2fx cat %6.2fx cat x'"$max_jobs"' %5.2fx faster than -j 1  output %s  %s\n",
                    l, t, t / c, t / p, one / t, s, k }'
        done
        unset took
    done
    if [ "${CALLS:-0}" = 1 ] && command -v strace > /dev/null; then
        local files
        files=$(find "$path" -type f | wc -l)
        strace -f -c -o "$dir/calls" "$cli" search --all-files -j 1 "$path" \
            > /dev/null 2>&1 || true
        echo "system calls of search -j 1 per file ($files files):"
        awk -v n="$files" '$NF ~ /^(openat|open|fstat|newfstatat|statx|read|pread64|close|getdents64|lseek|fcntl|mmap)$/ {
            printf "  %-12s %8.2f\n", $NF, $4 / n }' "$dir/calls"
    fi
}

shape "tree of binaries" "$dir/real" search wide
shape "one large file ($large_mb MiB)" "$large" search wide
shape "100,000 small files" "$dir/small" search
