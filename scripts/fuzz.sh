#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan, UBSan) into build-fuzz and runs each for
# FUZZ_SECONDS (default 45) from its seed corpus in tests/fuzz/corpus/. New inputs go to a scratch
# corpus under the build folder, crashes to build-fuzz/crashes/. Names of targets may be given.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-45}"
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(loader undo fixundo exeimage fastpath plan provenance)
CXX="${CXX:-clang++-14}" cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDATEWISE_FUZZ=ON
cmake --build "$build_dir" -j "$(nproc)"
mkdir -p "$build_dir/crashes"
for target in "${targets[@]}"; do
    scratch="$build_dir/corpus/$target"
    mkdir -p "$scratch"
    echo "fuzz_$target: $seconds s"
    dict=()
    case "$target" in
        loader | fixundo | fastpath) dict=(-dict=tests/fuzz/patterns.dict) ;;
    esac
    "$build_dir/bin/fuzz_$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/crashes/$target-" \
        "$scratch" "tests/fuzz/corpus/$target"
done
