#!/usr/bin/env bash
# How fast the companion searches and fixes 16-bit programs whose candidates are judged by the
# code around them: the programs that real compilers made for the tests (C and Pascal, COM and
# MZ, built into the test build), copied COPIES times, on one thread and on every core. Judging
# decodes each program's code, so this is the search's costliest kind of tree; a time on every
# core close to that on one thread says the judging waits on one core.
#
#   bench/judged.sh [companion]        default: build/bin/datewise-cli
#
# Environment: BENCH_DIR (default build/bench-judged), PROGRAMS (default build/tests/remedy, where
# the test build puts the compiled corpus), COPIES (default 100), RUNS (default 3), JOBS (default:
# the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/bin/datewise-cli}")
dir=$(realpath -m "${BENCH_DIR:-build/bench-judged}")
programs=$(realpath -m "${PROGRAMS:-build/tests/remedy}")
copies=${COPIES:-100}
runs=${RUNS:-3}
jobs=${JOBS:-$(nproc)}
bin=$(dirname "$cli")

mapfile -d '' sources < <(find "$programs" \( -name '*.COM' -o -name '*.EXE' \) -type f -print0)
if [ "${#sources[@]}" -eq 0 ]; then
    echo "no compiled programs under $programs: build the tests first (scripts/test.sh)" >&2
    exit 2
fi

mkdir -p "$dir"
export XDG_DATA_HOME="$dir/data" HOME="$dir"
rm -rf "$dir/tree" && mkdir -p "$dir/tree"
for ((k = 0; k < copies; k++)); do
    mkdir -p "$dir/tree/$k"
    for source in "${sources[@]}"; do
        # The same name from two builds goes into the copy under the build's folder name.
        build=$(basename "$(dirname "$source")")
        mkdir -p "$dir/tree/$k/$build"
        cp "$source" "$dir/tree/$k/$build/"
    done
done
cp -r "$dir/tree" "$dir/pristine"

# Best wall time of RUNS runs, in seconds, and the peak memory of the last one in KB. before runs
# ahead of each run, outside the time.
best_of() { # before command...
    local before=$1 best="" t0 t1 elapsed
    shift
    for _ in $(seq "$runs"); do
        eval "$before"
        t0=$(date +%s%N)
        /usr/bin/time -f %M -o "$dir/time.out" "$@" > /dev/null 2>&1 || true
        t1=$(date +%s%N)
        elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
        if [ -z "$best" ] || awk -v e="$elapsed" -v b="$best" 'BEGIN {exit !(e < b)}'; then
            best=$elapsed
        fi
    done
    echo "$best $(tail -1 "$dir/time.out")"
}

fresh_tree='rm -rf "$dir/tree" "$XDG_DATA_HOME" && cp -r "$dir/pristine" "$dir/tree" && mkdir -p "$XDG_DATA_HOME"'
files=$(find "$dir/tree" -type f | wc -l)
echo "companion: $cli"
echo "tree: $files programs ($copies copies of ${#sources[@]}), $(du -sm "$dir/tree" | cut -f1) MB"
for threads in 1 "$jobs"; do
    for run in "search --patterns $bin/Search.KRV" "wide --patterns $bin/Search.KRV" \
        "fix --yes-all --no-backup --patterns $bin/Search.KRV"; do
        read -r -a words <<< "$run"
        read -r seconds peak < <(best_of "$fresh_tree" "$cli" "${words[@]}" -j "$threads" "$dir/tree")
        awk -v l="${words[0]} -j $threads" -v s="$seconds" -v m="$peak" -v n="$files" 'BEGIN {
            printf "%-16s %8.3f s %10.1f programs/s %8.1f MB peak\n", l, s, n / s, m / 1024
        }'
    done
done
