# bash completion for veltrana-config's subcommands
_veltrana_config() {
    local cur prev words cword
    _init_completion || return
    local subcommands="check format write status mount eject profiles history tag tags tracks offload help --help --version"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
        return
    fi
    case ${words[1]} in
        check) _filedir ;;
        format) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--in-place" -- "$cur")) || _filedir ;;
        write)
            if [[ $prev == --profile-id ]]; then
                COMPREPLY=($(compgen -W "$(veltrana-config profiles list 2>/dev/null | cut -f1)" -- "$cur"))
            elif [[ $prev == --profile ]]; then
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(veltrana-config profiles list 2>/dev/null | cut -f2)" -- "$cur"))
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--profile --profile-id --default --all --yes --force" -- "$cur"))
            else
                _filedir
            fi ;;
        status) COMPREPLY=($(compgen -W "--json" -- "$cur")) ;;
        tracks) [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--json" -- "$cur")) || _filedir ;;
        eject) COMPREPLY=($(compgen -W "--all" -- "$cur")) ;;
        history) [[ $prev == --logger ]] || COMPREPLY=($(compgen -W "--logger --csv --jsonl" -- "$cur")) ;;
        tag)
            if [[ $cword -eq 2 ]]; then
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(veltrana-config status 2>/dev/null | sed -n 's/: mounted.*//p')" -- "$cur"))
            elif [[ $cword -eq 3 ]]; then
                COMPREPLY=($(compgen -W "--clear" -- "$cur"))
            fi ;;
        offload)
            if [[ $prev == --logger ]]; then
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(veltrana-config status 2>/dev/null | sed -n 's/: mounted.*//p')" -- "$cur"))
            elif [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--all --logger --clear-after-verify --verbose" -- "$cur"))
            else
                _filedir -d
            fi ;;
        profiles)
            if [[ $cword -eq 2 ]]; then
                COMPREPLY=($(compgen -W "list show import export delete" -- "$cur"))
            elif [[ ${words[2]} == import ]]; then
                [[ $cur == -* ]] && COMPREPLY=($(compgen -W "--name --force" -- "$cur")) || _filedir
            elif [[ $prev == --id ]]; then
                COMPREPLY=($(compgen -W "$(veltrana-config profiles list 2>/dev/null | cut -f1)" -- "$cur"))
            elif [[ $cword -eq 3 && ${words[2]} =~ ^(show|export|delete)$ ]]; then
                local IFS=$'\n'
                COMPREPLY=($(compgen -W "$(veltrana-config profiles list 2>/dev/null | cut -f2)"$'\n'--id -- "$cur"))
            elif [[ ${words[2]} == export ]]; then
                _filedir
            fi ;;
        help) [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W "${subcommands% help*}" -- "$cur")) ;;
    esac
} &&
    complete -F _veltrana_config veltrana-config
