#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the program folder: every file the program
# finds beside itself, working links in bin, the desktop entry with its icon, and the installed
# companion finding its own pattern files.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" > /dev/null

folder="$prefix/lib/orvane-datewise"
[ -d "$folder" ] || folder=$(dirname "$(find "$prefix" -name Pattern.KRV -print -quit)")
status=0
for file in datewise datewise-cli Pattern.KRV Search.KRV Pattern.Sav Search.Sav ZENTARO.HLP KORVA.SYS KORVALD.COM; do
    if [ ! -f "$folder/$file" ]; then
        echo "missing in the program folder: $file"
        status=1
    fi
done
for program in datewise datewise-cli; do
    if [ "$(readlink -f "$prefix/bin/$program")" != "$(readlink -f "$folder/$program")" ]; then
        echo "bin/$program does not lead to the program folder"
        status=1
    fi
done
entry="$prefix/share/applications/orvane-datewise.desktop"
grep -q '^Exec=datewise' "$entry" || { echo "desktop entry without Exec"; status=1; }
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || { echo "icon $icon missing"; status=1; }

# The installed companion runs from the link and finds Pattern.KRV beside its real self.
tree="$prefix/tree"
mkdir -p "$tree"
printf 'MZ\x90\x00\x03\x00\x00\x00\xb4\x2a\xcd\x21' > "$tree/PROG.EXE"
if ! "$prefix/bin/datewise-cli" search --log "$prefix/k.log" "$tree" > "$prefix/out.txt"; then
    echo "installed companion failed:"; cat "$prefix/out.txt"
    status=1
fi
grep -q '^1 File(s) Searched' "$prefix/out.txt" || { echo "unexpected companion output"; cat "$prefix/out.txt"; status=1; }
exit $status
