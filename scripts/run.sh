#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
# JOBS, else CMake's own CMAKE_BUILD_PARALLEL_LEVEL, limits how many compilers run at once.
jobs="${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a number of jobs, not '$jobs'" >&2; exit 2; }
scripts/install-deps.sh program
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$build_dir" -j "$jobs" --target datewise
exec "$build_dir/bin/datewise" "$@"
