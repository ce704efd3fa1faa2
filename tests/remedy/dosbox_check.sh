#!/usr/bin/env bash
# The fixtures once more, in DOSBox: each original and its fixed copy, run with KORVA.SYS loaded
# by KORVALD.COM, on the four dates (set with faketime), must print what the expected file says
# (fixtures/expected.txt, pascal/expected.txt).
#
# dosbox_check.sh CLI PATTERN_KRV KORVA_SYS KORVALD_COM FIXTURE_DIR EXPECTED
set -euo pipefail

if [ "$#" -ne 6 ]; then
    echo "usage: $0 CLI PATTERN_KRV KORVA_SYS KORVALD_COM FIXTURE_DIR EXPECTED" >&2
    exit 2
fi
cli=$1 patterns=$2 driver=$3 loader=$4 fixtures=$5 expected=$6
for tool in dosbox faketime; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/c/ORIG" "$work/c/FIXED"
cp "$driver" "$work/c/KORVA.SYS"
cp "$loader" "$work/c/KORVALD.COM"
programs=()
while read -r fixture _; do
    case "$fixture" in '#'* | '') continue ;; esac
    [[ " ${programs[*]-} " == *" $fixture "* ]] || programs+=("$fixture")
done <"$expected"
for program in "${programs[@]}"; do
    cp "$fixtures/$program" "$work/c/ORIG/$program"
    cp "$fixtures/$program" "$work/c/FIXED/$program"
done
# Status 1 is a complete run that left some instance unchanged (a fix refused in 32-bit code).
status=0
"$cli" fix --yes-all --no-backup --all-files --patterns "$patterns" --log "$work/fix.log" \
    "$work/c/FIXED" >"$work/fix.out" 2>&1 || status=$?
[ "$status" -le 1 ] || { cat "$work/fix.out"; exit 1; }

# SETDATE sets the DOS date; it runs last, so the others see the date the session began with.
{
    printf 'KORVALD.COM C:\\KORVA.SYS 1950 > KORVALD.TXT\r\n'
    for program in "${programs[@]}"; do
        [ "$program" = SETDATE.COM ] && continue
        printf 'ORIG\\%s > ORIG\\%s.TXT\r\n' "$program" "${program%.*}"
        printf 'FIXED\\%s > FIXED\\%s.TXT\r\n' "$program" "${program%.*}"
    done
    for kind in ORIG FIXED; do
        printf '%s\\SETDATE.COM > %s\\SETDATE.TXT\r\n' "$kind" "$kind"
    done
} >"$work/c/RUN.BAT"

cat >"$work/dosbox.conf" <<'EOF'
[sdl]
fullscreen=false
output=surface
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[dos]
keyboardlayout=none
EOF

failures=0
for date in 1999-12-31 2000-01-01 2000-02-29 2049-12-31; do
    rm -f "$work"/c/ORIG/*.TXT "$work"/c/FIXED/*.TXT "$work/c/KORVALD.TXT"
    TZ=UTC SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
        faketime "$date 12:00:00" dosbox -conf "$work/dosbox.conf" \
        -c "mount c \"$work/c\"" -c "c:" -c "call RUN.BAT" -c exit >"$work/dosbox.log" 2>&1 || true
    if ! grep -q 'KORVA.SYS loaded' "$work/c/KORVALD.TXT" 2>/dev/null; then
        echo "$date: KORVALD did not load the driver"
        failures=$((failures + 1))
        continue
    fi
    while IFS= read -r line; do
        case "$line" in '#'* | '') continue ;; esac
        read -r fixture when kind _ <<<"$line"
        [ "$when" = "$date" ] && [ "$kind" != right ] || continue
        want=${line#"$fixture $when $kind "} # the text exactly, trailing blanks included
        dir=ORIG
        [ "$kind" = fixed ] && dir=FIXED
        out="$work/c/$dir/${fixture%.*}.TXT"
        got=$( [ -f "$out" ] && sed -e 's/\r$//' "$out" | paste -sd '|' - || echo '(no output)')
        if [ "$got" != "$want" ]; then
            echo "$date $kind $fixture: printed \"$got\", expected \"$want\""
            failures=$((failures + 1))
        fi
    done <"$expected"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures mismatch(es)"
    exit 1
fi
echo "all fixtures print as expected in DOSBox on every date"
