# Sources a bash completion file and completes a command line as bash does
# when TAB is pressed at its end: the line is split into COMP_WORDS as bash
# splits it (":" and "=" make words of their own), the completion function
# runs, and the words it offers are printed (each as the whole word it would
# leave on the line: readline replaces only what follows the last ":" or
# "="), one per line, sorted.
# Usage: bash complete_in_bash.sh COMPLETION-FILE LINE...
# Each line's words are followed by a line "<end>".
set -u
source "$1" || exit 1
shift

complete_line() {
    local line=$1 words=() piece="" token="" quote="" breaks=0 i c kept registered function reply
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ -n $quote ]]; then
            piece+=$c token+=$c
            [[ $c == "$quote" ]] && quote=""
            continue
        fi
        case $c in
            \\) piece+=$c${line:i+1:1} token+=$c${line:i+1:1}; ((i++)) ;;
            \'|\") piece+=$c token+=$c quote=$c ;;
            [[:space:]])
                [[ -n $piece ]] && words+=("$piece")
                piece="" token="" ;;
            [:=])
                # A run of break characters is a word of its own.
                if ((!breaks)) && [[ -n $piece ]]; then words+=("$piece"); piece=""; fi
                piece+=$c token+=$c ;;
            *)
                if ((breaks)); then words+=("$piece"); piece=""; fi
                piece+=$c token+=$c ;;
        esac
        [[ $c == [:=] ]] && breaks=1 || breaks=0
    done
    words+=("$piece")
    kept=${token%"${token##*[:=]}"}

    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
    COMPREPLY=()
    registered=$(complete -p "${words[0]}") || exit 1
    function=${registered#* -F }
    function=${function%% *}
    "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD-1]:-}" || exit 1
    for reply in "${COMPREPLY[@]}"; do printf '%s%s\n' "$kept" "$reply"; done | LC_ALL=C sort -u
    echo '<end>'
}

for line; do complete_line "$line" || exit 1; done
exit 0
