# bash completion for readmec, the help compiler of the readme viewer.
# Commands first; then each command's options, and files (help sources for build, any file
# that carries help data for the others).
_readmec() {
    local cur prev words cword
    _init_completion || return

    local commands="build bundle dump check view web help"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]}
    case $prev in
        -o | --output | --viewer)
            _filedir
            return
            ;;
        --web-viewer)
            _filedir -d
            return
            ;;
        --from)
            COMPREPLY=($(compgen -W "rdm markdown text" -- "$cur"))
            return
            ;;
        --title | --width | --split-level)
            return
            ;;
    esac

    local options
    case $command in
        build) options="--output --replace --from --title --width --split-level --help" ;;
        bundle) options="--output --viewer --replace --from --title --width --split-level --help" ;;
        dump) options="--output --help" ;;
        check) options="--strict --quiet --help" ;;
        view) options="--keep-screen --from --title --width --split-level --help" ;;
        web) options="--output --web-viewer --replace --help" ;;
        help)
            [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
        *) return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        build) _filedir '@(rdm|md|markdown|txt)' ;;
        *) _filedir ;;
    esac
} && complete -F _readmec readmec
