# bash completion for datewise-cli
# Keep the commands, options and answers in step with the companion's --help.

_datewise_cli_answers() {
    case $1 in
        --in-use) echo 'indirect skip cancel' ;;
        --on-copy-error | --on-undo-error) echo 'cancel ignore' ;;
        --overwrite-log) echo 'yes no cancel' ;;
        --format) echo 'text grep json' ;;
    esac
}

_datewise_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local option='' value=''
    # bash splits "--in-use=skip" at "=" (COMP_WORDBREAKS); join the option and its value again.
    if [[ $cur == = ]]; then
        option=$prev
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*} value=${cur#*=}
    fi
    if [ -n "$option" ]; then
        COMPREPLY=($(compgen -W "$(_datewise_cli_answers "$option")" -- "$value"))
        [[ $cur == --*=* ]] && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
        return
    fi

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'search fix wide undo run --help -h --version -V' -- "$cur"))
        return
    fi
    # run takes its own options before the program; the program's arguments are its own.
    if [ "${COMP_WORDS[1]}" = run ]; then
        case $prev in
            --date | --window) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--date --window --capture --help' -- "$cur"))
        else
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return
    fi
    case $prev in
        --patterns | --log | --files-from)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --max-depth)
            return
            ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "1 $(nproc 2> /dev/null)" -- "$cur"))
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--patterns --log --all-files --no-backup --overwrite-log
            --overwrite-log= --yes-all --no-all --in-use= --on-copy-error= --on-undo-error=
            --files-from --null --max-depth --format= --files-with-matches --no-summary --json
            --quiet --jobs --reference --help --version -0 -l -q -j -h -V' \
            -- "$cur"))
        # An option whose value follows "=" gets no space behind it.
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2> /dev/null
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _datewise_cli datewise-cli
