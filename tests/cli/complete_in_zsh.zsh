# Completes a command line in an interactive zsh, as TAB at its end does,
# with the completion functions of a directory, and prints the words the
# completion offers (each as the whole word it would leave on the line,
# unquoted), one per line, sorted. The zsh runs on a pseudo-terminal (zpty);
# its compadd writes down every match it is given, and the TAB widget lists
# nothing and inserts nothing, so no prompt can wait for an answer.
# Usage: zsh -f complete_in_zsh.zsh COMPLETION-DIR LINE...
# Each line's words are followed by a line "<end>".
zmodload zsh/zpty || exit 1
emulate -L zsh
dir=${1:A}
shift
out=$(mktemp) || exit 1

zpty -b shell zsh -f -i || exit 1
zpty -w shell "PS1= PS2= RPS1=; setopt interactive_comments; unsetopt beep"
zpty -w shell "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "out=${(q)out}"
zpty -w shell 'compadd() {
  local -a __found __before __hidden __quoted
  # What is only asked about, not added, is no match.
  if [[ ${(j: :)@[1,(i)(-|--)]} == *-(O|A|D)* ]]; then builtin compadd "$@"; return; fi
  builtin compadd -O __found "$@"
  if (( $#__found )); then
    zparseopts -D -E -a __quoted Q P:=__before p:=__hidden 2>/dev/null
    local word front=$IPREFIX${__before[2]}${__hidden[2]}
    for word in $__found; do
      (( $#__quoted )) && word=${(Q)word}
      print -r -- $front$word >> $out
    done
  fi
  builtin compadd "$@"
}'
zpty -w shell '_capture() { _main_complete; compstate[insert]=; compstate[list]=; }'
zpty -w shell 'bindkey -e; zle -C capture complete-word _capture; bindkey "^I" capture'
zpty -w shell 'finished() { BUFFER=; print -r "<fin""ished>"; }; zle -N finished; bindkey "^T" finished'
zpty -w shell 'print -r "rea""dy"'
zpty -r shell text '*ready*' || exit 1

# Each line, TAB, and the widget that wipes the line and says it is done.
for line; do
  : >| $out
  zpty -n -w shell "$line"$'\t\C-t'
  zpty -r shell text '*<finished>*' || exit 1
  [[ -s $out ]] && LC_ALL=C sort -u $out
  print -r '<end>'
done
zpty -d shell
rm -f -- $out
exit 0
