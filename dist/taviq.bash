# bash completion for taviq: the host options as `taviq --help` gives them, the machines
# as `taviq --machines` lists them, and file names for the viewer's arguments.
_taviq() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local taviq=${COMP_WORDS[0]} i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- || ${COMP_WORDS[i]} != --* &&
          ${COMP_WORDS[i - 1]} != --@(machine|memory|lines|keys|export|mono|slide|colors) ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")  # the viewer's arguments
      return
    fi
  done
  case $prev in
    --machine)
      mapfile -t COMPREPLY < <(compgen -W "$("$taviq" --machines 2>/dev/null | cut -d' ' -f1)" -- "$cur")
      return ;;
    --export)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --mono)
      mapfile -t COMPREPLY < <(compgen -W "green amber white" -- "$cur")
      return ;;
    --colors)
      mapfile -t COMPREPLY < <(compgen -W "auto truecolor 256 16 8" -- "$cur")
      return ;;
    --memory | --lines | --keys | --slide)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$("$taviq" --help 2>/dev/null | sed -n 's/^  \(--[a-z-]*\).*/\1/p')
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _taviq taviq
