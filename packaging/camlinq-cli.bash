# bash completion for camlinq-cli
_camlinq_cli()
{
    local cur prev words cword
    _init_completion || return
    local commands="adapters search check set apply power-on export query enquire show quit"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local options
    case ${words[1]} in
        adapters) options="--json --help" ;;
        search) options="--adapter --any --timeout --json --csv --type --help" ;;
        check) options="--adapter --any --timeout --json --help" ;;
        set) options="--mac --dhcp --ip --mask --gateway --dns1 --dns2 --name --user --adapter --any --timeout --help" ;;
        apply) options="--user --dry-run --force --json --adapter --any --timeout --help" ;;
        export) options="--prometheus --adapter --any --timeout --type --power --forget-after --help" ;;
        power-on) options="--ip --mac --timeout --search-timeout --adapter --any --help" ;;
        query) options="--ip --user --timeout --json --help" ;;
        enquire) options="--timeout --json --help" ;;
        show | quit) options="--help" ;;
        *) return ;;
    esac
    case $prev in
        --type)
            local kinds="utility doccam box all"
            COMPREPLY=($(compgen -W "$kinds" -- "${cur##*,}"))
            [[ $cur == *,* ]] && COMPREPLY=("${COMPREPLY[@]/#/${cur%,*},}")
            return
            ;;
        --prometheus)
            _filedir prom
            return
            ;;
        --adapter | --forget-after | --search-timeout | --timeout | --mac | --ip | --mask | --gateway | --dns1 | --dns2 | --name | --user) return ;;
    esac
    if [[ ${words[1]} == apply && $cur != -* ]]; then
        _filedir csv
        return
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _camlinq_cli camlinq-cli
