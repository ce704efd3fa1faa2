#!/usr/bin/env bash
# Builds the Debian package, checks its file list, lintian's verdict and its stripped programs,
# unpacks it into a throwaway root and runs the companion from there: it must find its pattern
# files in share.
set -euo pipefail
build_dir=$1
expected_list=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
package=$(find "$work/out" -maxdepth 1 -name '*.deb' -print -quit)
status=0

# Every file, and nothing else (a test program or a build tool must not slip in).
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort > "$work/actual"
if ! diff -u <(sort "$expected_list") "$work/actual"; then
    echo "package contents differ from $expected_list"
    status=1
fi
# Lintian at its default level: no error, no warning. Its note that it runs as root is no tag.
if command -v lintian > /dev/null; then
    tags=$(lintian "$package" 2>&1 | grep -vx 'running with root privileges is not recommended!' || true)
    [ -z "$tags" ] || { echo "lintian:"; echo "$tags"; status=1; }
else
    echo "lintian is not installed (scripts/install-deps.sh test installs it)"
    status=1
fi
depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6widgets6 libqt6svg6 qt6-qpa-plugins libc6 fonts-dejavu-core; do
    [[ $depends == *"$needed"* ]] || { echo "Depends lacks $needed: $depends"; status=1; }
done

# The build's bin folder is the program as installed: nothing in it that the package leaves out.
for file in "$build_dir"/bin/*; do
    name=$(basename "$file")
    grep -q "/$name\$" "$work/actual" || { echo "$build_dir/bin holds $name, which is not installed"; status=1; }
done

root="$work/root"
dpkg-deb -x "$package" "$root"
for program in datewise datewise-cli; do
    # Whole outputs into grep: with pipefail, a writer cut off by grep -q's early exit fails.
    kind=$(file -b "$root/usr/bin/$program")
    grep -q ', stripped' <<< "$kind" || { echo "$program is not stripped"; status=1; }
done

cli="$root/usr/bin/datewise-cli"
usage=$("$cli" --help)
grep -q '^Usage: datewise-cli' <<< "$usage" || { echo "installed companion gives no usage"; status=1; }
tree="$work/tree"
mkdir -p "$tree/SUB"
printf 'MZ\x90\x00\x03\x00\x00\x00\xb4\x2a\xcd\x21' > "$tree/PROG.EXE"
cp "$tree/PROG.EXE" "$tree/SUB/OTHER.EXE"
if ! "$cli" search --log "$work/k.log" "$tree" > "$work/out.txt" 2>&1; then
    echo "installed companion failed:"; cat "$work/out.txt"
    status=1
fi
grep -q '^2 File(s) Searched' "$work/out.txt" || { echo "unexpected search output:"; cat "$work/out.txt"; status=1; }
exit $status
