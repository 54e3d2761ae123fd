#!/usr/bin/env bash
# The shell completions of qorvane-cli offer what `qorvane-cli --help` lists:
# its two commands, every option it names (no more), a file name after each
# option that takes one, and file names for the input. The bash completion
# is called as bash calls it on Tab, the fish one through fish's own
# `complete -C`, and the zsh one is read by zsh with _arguments replaced by a
# function that prints the specifications it is given.
#   tests/cli/completion_test.sh QORVANE-CLI BASH-FILE ZSH-FILE FISH-FILE
# scripts/check-package runs it on the files of a package too.
set -uo pipefail
cli=${1:?usage: completion_test.sh QORVANE-CLI BASH-FILE ZSH-FILE FISH-FILE}
# Absolute: the completions run in a folder of their own.
bash_file=$(realpath -e "${2:?}") zsh_file=$(realpath -e "${3:?}") fish_file=$(realpath -e "${4:?}") || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect WHAT EXPECTED ACTUAL: both are lists, one item a line, in any order.
expect() {
  local expected actual
  expected=$(sort <<<"$2") actual=$(sort <<<"$3")
  [[ "$expected" == "$actual" ]] || fail "$1: expected [${expected//$'\n'/ }], got [${actual//$'\n'/ }]"
}
lines() { printf '%s\n' "$@"; }

bash_completion=/usr/share/bash-completion/bash_completion
for needed in "$bash_completion" zsh fish; do
  if [[ ! -e "$needed" ]] && ! command -v "$needed" >/dev/null; then
    echo "completion_test: $needed is missing (scripts/install-packages build installs it)" >&2
    exit 1
  fi
done

# The options of --help: lines of its Options part that start with two spaces
# and a dash: "-o, --output FILE", "--raw".
help=$("$cli" --help) || { echo "completion_test: $cli --help failed" >&2; exit 1; }
options=() long_options=() file_options=() flag_options=()
option_line='^  (-{1,2}[a-z][a-z-]*(, -{1,2}[a-z][a-z-]*)*)([ =][A-Z]+)?( |$)'
while IFS= read -r line; do
  [[ "$line" =~ $option_line ]] || continue
  IFS=', ' read -ra names <<<"${BASH_REMATCH[1]}"
  for name in "${names[@]}"; do
    [[ -n "$name" ]] || continue
    options+=("$name")
    [[ "$name" == --* ]] && long_options+=("$name")
    if [[ -n "${BASH_REMATCH[3]}" ]]; then file_options+=("$name"); else flag_options+=("$name"); fi
  done
done <<<"$help"
if ((${#options[@]} < 2 || ${#file_options[@]} < 1)); then
  echo "completion_test: found no options in $cli --help:" >&2
  echo "$help" >&2
  exit 1
fi
echo "options of --help: ${options[*]} (taking a file: ${file_options[*]})"

# A folder to complete file names in.
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir "$fixture/box"
touch "$fixture/notes.txt" "$fixture/token.hex" "$fixture/-dash.txt"
cd "$fixture" || exit 1
commands=$(lines decrypt encrypt)

# ---- bash ----------------------------------------------------------------
# Sourced in a child bash, as bash-completion loads it on first use.
bash_complete() {
  bash --norc --noprofile -s -- "$bash_file" "$@" <<'EOF'
source /usr/share/bash-completion/bash_completion
source "$1" || exit 1
shift
spec=$(complete -p qorvane-cli) || exit 1
[[ "$spec" =~ -F\ ([^ ]+) ]] || { echo "no completion function: $spec" >&2; exit 1; }
function=${BASH_REMATCH[1]}
# Split the line into words as bash does: at blanks, and "=" (one of
# COMP_WORDBREAKS) a word of its own; a line that ends in a blank completes a
# new, empty word.
line=$1
COMP_WORDS=()
read -ra blank_separated <<<"$line"
for word in "${blank_separated[@]}"; do
  while [[ "$word" == *=* ]]; do
    [[ -n "${word%%=*}" ]] && COMP_WORDS+=("${word%%=*}")
    COMP_WORDS+=("=")
    word=${word#*=}
  done
  [[ -n "$word" ]] && COMP_WORDS+=("$word")
done
[[ "$line" == *' ' ]] && COMP_WORDS+=("")
COMP_LINE=$line COMP_POINT=${#line} COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_TYPE=9 COMP_KEY=9
COMPREPLY=()
"$function" qorvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
EOF
}
bash_files=$(lines -dash.txt box notes.txt token.hex)
expect "bash: qorvane-cli <Tab>" "$commands" "$(bash_complete 'qorvane-cli ')"
expect "bash: qorvane-cli e<Tab>" encrypt "$(bash_complete 'qorvane-cli e')"
expect "bash: qorvane-cli -<Tab>" "$(lines "${options[@]}")" "$(bash_complete 'qorvane-cli -')"
for command in encrypt decrypt; do
  expect "bash: qorvane-cli $command --<Tab>" "$(lines "${long_options[@]}")" "$(bash_complete "qorvane-cli $command --")"
  expect "bash: qorvane-cli $command <Tab>" "$bash_files" "$(bash_complete "qorvane-cli $command ")"
  expect "bash: qorvane-cli $command n<Tab>" notes.txt "$(bash_complete "qorvane-cli $command n")"
  expect "bash: qorvane-cli $command -- -<Tab>" -dash.txt "$(bash_complete "qorvane-cli $command -- -")"
done
expect "bash: qorvane-cli -- <Tab>" "$commands" "$(bash_complete 'qorvane-cli -- ')"
for option in "${file_options[@]}"; do
  expect "bash: qorvane-cli $option <Tab>" "$bash_files" "$(bash_complete "qorvane-cli $option ")"
  expect "bash: qorvane-cli decrypt $option <Tab>" "$bash_files" "$(bash_complete "qorvane-cli decrypt $option ")"
  expect "bash: qorvane-cli $option t<Tab>" token.hex "$(bash_complete "qorvane-cli $option t")"
  # The option's value is not the command.
  expect "bash: qorvane-cli $option box <Tab>" "$commands" "$(bash_complete "qorvane-cli $option box ")"
  if [[ "$option" == --* ]]; then
    expect "bash: qorvane-cli encrypt $option=n<Tab>" notes.txt "$(bash_complete "qorvane-cli encrypt $option=n")"
  fi
done
for option in "${flag_options[@]}"; do
  expect "bash: qorvane-cli $option <Tab>" "$commands" "$(bash_complete "qorvane-cli $option ")"
done

# ---- fish ----------------------------------------------------------------
fish_complete() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$fish_file" "$1" | cut -f1
}
fish_files=$(lines -dash.txt box/ notes.txt token.hex)
expect "fish: qorvane-cli <Tab>" "$commands" "$(fish_complete 'qorvane-cli ')"
expect "fish: qorvane-cli -<Tab>" "$(lines "${options[@]}")" "$(fish_complete 'qorvane-cli -')"
for command in encrypt decrypt; do
  expect "fish: qorvane-cli $command --<Tab>" "$(lines "${long_options[@]}")" "$(fish_complete "qorvane-cli $command --")"
  expect "fish: qorvane-cli $command <Tab>" "$fish_files" "$(fish_complete "qorvane-cli $command ")"
done
for option in "${file_options[@]}"; do
  expect "fish: qorvane-cli $option <Tab>" "$fish_files" "$(fish_complete "qorvane-cli $option ")"
  expect "fish: qorvane-cli decrypt $option <Tab>" "$fish_files" "$(fish_complete "qorvane-cli decrypt $option ")"
  expect "fish: qorvane-cli $option box/ <Tab>" "$commands" "$(fish_complete "qorvane-cli $option box/ ")"
done
for option in "${flag_options[@]}"; do
  expect "fish: qorvane-cli $option <Tab>" "$commands" "$(fish_complete "qorvane-cli $option ")"
done

# ---- zsh -----------------------------------------------------------------
[[ $(head -n 1 "$zsh_file") == "#compdef qorvane-cli" ]] || fail "zsh: $zsh_file does not start with #compdef qorvane-cli"
# One argument of _arguments a line, as it receives them.
specs=$(zsh -f -c '_arguments() { print -rl -- "$@" }; source $1' zsh "$zsh_file") || fail "zsh cannot read $zsh_file"
zsh_options=() zsh_file_options=()
while IFS= read -r spec; do
  spec=${spec#\(*\)}  # the options it excludes
  # An option's argument has its description in brackets; the flags of
  # _arguments itself (-s, -S) have none.
  [[ "$spec" == -*\[* ]] || continue
  name=${spec%%[\[:]*}
  name=${name%[+=-]}
  zsh_options+=("$name")
  [[ "$spec" == *:_files* ]] && zsh_file_options+=("$name")
done <<<"$specs"
expect "zsh: options" "$(lines "${options[@]}")" "$(lines "${zsh_options[@]}")"
expect "zsh: options followed by a file name" "$(lines "${file_options[@]}")" "$(lines "${zsh_file_options[@]}")"
expect "zsh: the command" "$commands" "$(grep -o '^1:.*' <<<"$specs" | grep -oE '\b(en|de)crypt\b' | sort -u)"
grep -q '^\*\{0,1\}[0-9]*::\{0,1\}[^:]*:_files$' <<<"$specs" || fail "zsh: the input file is not completed"

if ((failures)); then
  echo "completion_test: $failures failed" >&2
  exit 1
fi
echo "completion_test: bash, fish and zsh complete the commands, the options of --help and file names"
