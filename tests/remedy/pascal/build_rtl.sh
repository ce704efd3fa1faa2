#!/usr/bin/env bash
# Builds the run-time (system, strings, dos) of one more memory model with the i8086-msdos cross
# compiler that build_cross.sh made, plus our start-up code for it.
#   build_rtl.sh CROSS_DIR MODEL PRT0_ASM
# MODEL is small or medium; the units go to CROSS_DIR/units-MODEL, with prt0s.o or prt0m.o.
set -euo pipefail
if [ "$#" -ne 3 ] || [ ! -x "$1/bin/ppc8086" ] || [ ! -f "$3" ]; then
    echo "usage: $0 CROSS_DIR small|medium PRT0_ASM" >&2
    exit 2
fi
cross=$1
model=$2
prt0=$3
case $model in
    small) flag=-WmSmall; object=prt0s.o; define= ;;
    medium) flag=-WmMedium; object=prt0m.o; define=-DFAR_CODE ;;
    *) echo "unknown memory model $model" >&2; exit 2 ;;
esac
r=/usr/share/fpcsrc/$(fpc -iV)/rtl
units=$cross/units-$model
rm -rf "$units"
mkdir -p "$units"
log=$units/rtl.log
rtl=("$cross/bin/ppc8086" -n -Tmsdos "$flag" -O2 -CX -Fi"$r/inc" -Fi"$r/i8086" -Fi"$r/msdos"
     -Fu"$r/inc" -Fu"$units" -FU"$units")
for unit in "$r/msdos/system.pp -Us -Sg" "$r/inc/strings.pp" "$r/msdos/dos.pp"; do
    # shellcheck disable=SC2086
    "${rtl[@]}" $unit >>"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
done
# shellcheck disable=SC2086
nasm -f obj -w+all $define -o "$units/$object" "$prt0"
