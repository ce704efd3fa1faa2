# bash completion for datewise-cli
# Keep the commands, options and answers in step with the companion's --help.

_datewise_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}

    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W 'search fix wide undo --help -h' -- "$cur"))
        return
    fi
    case $prev in
        --patterns | --log)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
    esac
    case $cur in
        --in-use=*) COMPREPLY=($(compgen -W 'indirect skip cancel' -- "${cur#*=}")); return ;;
        --on-copy-error=* | --on-undo-error=*)
            COMPREPLY=($(compgen -W 'cancel ignore' -- "${cur#*=}"))
            return
            ;;
        --overwrite-log=*) COMPREPLY=($(compgen -W 'yes no cancel' -- "${cur#*=}")); return ;;
        -*)
            COMPREPLY=($(compgen -W '--patterns --log --all-files --no-backup --overwrite-log
                --overwrite-log= --yes-all --no-all --in-use= --on-copy-error= --on-undo-error=
                --help' -- "$cur"))
            # An option that takes its value after "=" gets no space behind it.
            [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2> /dev/null
            return
            ;;
    esac
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _datewise_cli datewise-cli
