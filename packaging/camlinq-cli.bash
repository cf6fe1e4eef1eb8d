# bash completion for camlinq-cli
_camlinq_cli()
{
    local cur prev words cword
    _init_completion || return
    local commands="adapters search set power-on query enquire"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local options
    case ${words[1]} in
        adapters) options="--json --help" ;;
        search) options="--adapter --any --timeout --json --csv --help" ;;
        set) options="--mac --dhcp --ip --mask --gateway --dns1 --dns2 --name --user --adapter --any --timeout --help" ;;
        power-on) options="--ip --mac --timeout --help" ;;
        query) options="--ip --user --timeout --json --help" ;;
        enquire) options="--timeout --json --help" ;;
        *) return ;;
    esac
    case $prev in
        --adapter | --timeout | --mac | --ip | --mask | --gateway | --dns1 | --dns2 | --name | --user) return ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _camlinq_cli camlinq-cli
