#!/usr/bin/env bash
# The companion's commands and options, as its --help and run --help list them, are the same in
# the manual page, the bash completion and the zsh completion: none missing, none stale. The file
# types --help names are those the manual lists.
#   check_options_documented.sh COMPANION MANPAGE BASH_COMPLETION ZSH_COMPLETION
set -uo pipefail
cli=$1 man=$2 bash_completion=$3 zsh_completion=$4
status=0
help=$("$cli" --help; "$cli" run --help)
manual=$(sed 's/\\-/-/g' "$man") # groff writes a dash as \-

long_options() { grep -oE -- '--[a-z][a-z0-9-]*[a-z0-9]' | sort -u; }
# -x in "  -x, --long" and "  -x N, --long N" of --help
short_options() { grep -oE -- '^  -[a-zA-Z0-9][ ,]' | cut -c3-4 | sort -u; }

documented() { # name text: whether the option stands alone in the text, not inside a longer one
    grep -qE -- "(^|[^a-zA-Z0-9-])$1([^a-zA-Z0-9-]|$)" <<< "$2"
}

listed=$(long_options <<< "$help")
shorts=$(short_options <<< "$help")
for place in manual:"$manual" bash:"$(cat "$bash_completion")" zsh:"$(cat "$zsh_completion")"; do
    name=${place%%:*} text=${place#*:}
    for option in $listed $shorts; do
        documented "$option" "$text" || { echo "$name lacks $option"; status=1; }
    done
    for command in search fix wide undo run; do
        if [ "$name" = manual ]; then
            grep -qx ".B $command" <<< "$text" # its entry under COMMANDS
        else
            documented "$command" "$text"
        fi || { echo "$name lacks the command $command"; status=1; }
    done
    [ "$name" = manual ] && continue # the manual may name other tools' options (find -maxdepth)
    for option in $(long_options <<< "$text"); do
        grep -qxF -- "$option" <<< "$listed" || { echo "$name offers $option, which --help does not list"; status=1; }
    done
done

types=$(grep -A1 '^Searched are files of these types' <<< "$help" | tail -1 | sed 's/^ *//')
[ -n "$types" ] || { echo "--help lists no file types"; status=1; }
grep -qxF "$types" <<< "$manual" || { echo "the manual does not list the types: $types"; status=1; }
exit $status
