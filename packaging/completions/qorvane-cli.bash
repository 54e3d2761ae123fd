# bash completion for qorvane-cli                          -*- shell-script -*-
# The options are those that `qorvane-cli --help` lists; the test
# completion_tests fails when the two differ.

_comp_qorvane_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # The value of an option that names a file.
    case $prev in
        -o | --output | --password-file)
            _filedir
            return
            ;;
    esac
    $split && return

    # The command is the first word that is neither an option nor an
    # option's value; after "--" every word is an operand.
    local i command="" operands=false
    for ((i = 1; i < cword; i++)); do
        if $operands || [[ ${words[i]} == - || ${words[i]} != -* ]]; then
            [[ $command ]] || command=${words[i]}
            continue
        fi
        case ${words[i]} in
            --) operands=true ;;
            -o | --output | --password-file) ((i++)) ;;
        esac
    done

    if ! $operands && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o --output --password-file --raw --no-verify
            -h --help --version' -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'encrypt decrypt' -- "$cur"))
    else
        _filedir
    fi
} && complete -F _comp_qorvane_cli qorvane-cli

# ex: filetype=sh
