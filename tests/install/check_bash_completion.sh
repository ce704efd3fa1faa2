#!/usr/bin/env bash
# Sources the bash completion as bash-completion would and completes a table of command lines.
# Words are given as bash splits them: "=" is a word of its own.
set -uo pipefail
source "$1"
cd "$(mktemp -d)" && trap 'rm -rf "$PWD"' EXIT
mkdir apps && touch apps/CLOCK.COM Pattern.KRV

status=0
# expected replies | the words up to the cursor
while IFS='|' read -r expected words; do
    read -ra COMP_WORDS <<< "$words"
    [[ $words == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _datewise_cli
    actual="${COMPREPLY[*]}"
    if [ "$actual" != "$expected" ]; then
        echo "completing '$words': got '$actual', expected '$expected'"
        status=1
    fi
done <<'CASES'
search|datewise-cli se
fix|datewise-cli f
search fix wide undo run --help -h --version -V|datewise-cli 
run|datewise-cli r
--date|datewise-cli run --d
--capture|datewise-cli run --window 1980 --c
|datewise-cli run --date 
--files-from --format= --files-with-matches|datewise-cli search --f
grep|datewise-cli search --format = g
--files-from --files-with-matches|datewise-cli search --fi
--max-depth|datewise-cli search --max
--json --jobs|datewise-cli search --j
--null|datewise-cli search --nu
--quiet|datewise-cli search --q
--version|datewise-cli search --v
-0|datewise-cli search -0
|datewise-cli search --max-depth 
Pattern.KRV|datewise-cli search --files-from Pat
--yes-all|datewise-cli fix --y
--no-backup --no-all --no-summary|datewise-cli fix --no-
skip|datewise-cli fix --in-use = s
indirect skip cancel|datewise-cli fix --in-use = 
yes no cancel|datewise-cli fix --overwrite-log = 
--on-undo-error=ignore|datewise-cli undo --on-undo-error=ig
apps/CLOCK.COM|datewise-cli search apps/C
Pattern.KRV|datewise-cli wide --patterns Pat
CASES
exit $status
