#!/usr/bin/env bash
# The installed bash completion: the long options, and BIOS files (.rom in
# any case, and folders to go into) after the flash and save commands, for
# each command of the package. Runs each case in bash with bash-completion's
# own library, in a scratch folder of known files.
#
# Usage: tests/package/check_completion.sh ROOT   (the unpacked package)
set -euo pipefail
root=$(cd "${1:?usage: check_completion.sh ROOT}" && pwd)
library=/usr/share/bash-completion/bash_completion
[ -f "$library" ] || { echo "completion: $library is missing (package bash-completion)"; exit 1; }
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnvel-completion-XXXXXX")
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/sub"
touch "$folder/a.rom" "$folder/B.ROM" "$folder/notes.txt" "$folder/m.toml"

roms="B.ROM a.rom sub"
# words typed (the last one is being completed) | the completions offered
cases=(
  "tarnvel -p |$roms"
  "tarnvel -u |$roms"
  "tarnvel -pi |$roms"
  "tarnvel -s |$roms"
  "tarnvel /P |$roms"
  "tarnvel -pm 1 |$roms"
  "tarnvel -pm -bndn |$roms"
  "tarnvel -f -nw -p |$roms"
  "tarnvel -pm |-bndn 0 1 2 3"
  "tarnvel --inspect |$roms"
  "tarnvel --ver|--version"
  "tarnvel -i |"
  "tarnvel-sim --mach|--machine="
  "tarnvel-sim --machine |m.toml sub"
  "tarnvel-sim --realtime -- -s |$roms"
  "tarnvel-sim -d -p |$roms"
  "tarnvel-sim --machine m.toml -pm 0 |$roms"
  "tarnvel-capture |sub"
  "tarnvel-capture --h|--help"
  "make-bios-image --conta|--container"
  "make-bios-image --container a.rom |$roms"
  "make-bios-image --out |$roms"
)

failed=0
for c in "${cases[@]}"; do
  typed=${c%%|*}
  expected=${c#*|}
  got=$(cd "$folder" && PATH="$root/usr/bin:$root/usr/sbin:$PATH" LC_ALL=C bash --norc --noprofile -c '
    source "$1"
    command=$2
    source "$3/usr/share/bash-completion/completions/$command"
    compopt() { :; }  # the builtin works only inside a real completion
    read -r -a COMP_WORDS <<<"$4"
    [[ $4 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$4
    COMP_POINT=${#COMP_LINE}
    function=$(complete -p "$command" | sed "s/.*-F \([^ ]*\) .*/\1/")
    COMPREPLY=()
    "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sed "/^$/d" | sort | tr "\n" " " | sed "s/ $//"
  ' completion "$library" "${typed%% *}" "$root" "$typed")
  if [ "$got" != "$expected" ]; then
    echo "completion: '$typed' offers '$got', expected '$expected'"
    failed=1
  fi
done
exit "$failed"
