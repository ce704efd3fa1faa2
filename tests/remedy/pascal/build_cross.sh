#!/usr/bin/env bash
# Builds Free Pascal's i8086-msdos cross compiler and its tiny-model run-time (system, strings,
# dos) from Debian's fpc-source with the installed fpc, plus our own start-up code.
#   build_cross.sh OUT_DIR PRT0_ASM
# OUT_DIR/bin/ppc8086 is the compiler, OUT_DIR/units the units and prt0t.o.
set -euo pipefail
if [ "$#" -ne 2 ] || [ -z "$1" ] || [ ! -f "$2" ]; then
    echo "usage: $0 OUT_DIR PRT0_ASM" >&2
    exit 2
fi
out=$1
prt0=$2
fpc_version=$(fpc -iV)
src=/usr/share/fpcsrc/$fpc_version
messages=$(find /usr/lib -path "*/fpc/$fpc_version/msg/errore.msg" 2>/dev/null | head -n 1)
[ -d "$src/compiler" ] || { echo "no compiler sources in $src (package fpc-source)" >&2; exit 1; }
[ -n "$messages" ] || { echo "no errore.msg of fpc $fpc_version" >&2; exit 1; }

# Runs a step with its output in a log, which is shown when the step fails.
step() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
}

work=$out/work
rm -rf "$work" "$out/bin" "$out/units"
mkdir -p "$work/msg" "$work/tools" "$work/compiler" "$out/bin" "$out/units"

# Debian ships the message file but not the include files the compiler is built from.
step "$work/msg2inc.log" fpc -O2 -FU"$work/tools" -FE"$work/tools" "$src/compiler/utils/msg2inc.pp"
(cd "$work/msg" && step ../msg2inc.log ../tools/msg2inc "$messages" msg msg)

# Smartlink sections let the linker keep only what a program uses: the whole system unit does not
# fit into one 64K segment.
c=$src/compiler
step "$work/compiler.log" fpc -di8086 -dI8086_SMARTLINK_SECTIONS -O2 -Fi"$work/msg" \
    -Fu"$c" -Fu"$c/i8086" -Fu"$c/x86" -Fu"$c/systems" -Fi"$c" -Fi"$c/i8086" -Fi"$c/x86" \
    -FU"$work/compiler" -FE"$out/bin" -oppc8086 "$c/pp.pas"

r=$src/rtl
rtl=("$out/bin/ppc8086" -n -Tmsdos -WmTiny -O2 -CX -Fi"$r/inc" -Fi"$r/i8086" -Fi"$r/msdos"
     -Fu"$r/inc" -Fu"$out/units" -FU"$out/units")
step "$work/rtl.log" "${rtl[@]}" -Us -Sg "$r/msdos/system.pp"
step "$work/rtl.log" "${rtl[@]}" "$r/inc/strings.pp"
step "$work/rtl.log" "${rtl[@]}" "$r/msdos/dos.pp"

nasm -f obj -w+all -o "$out/units/prt0t.o" "$prt0"
