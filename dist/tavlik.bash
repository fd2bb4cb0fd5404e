# bash completion for tavlik: the options, the export formats, files after
# --import, folders after --dir, and the lists of the lists folder.

# The lists folder as tavlik would choose it: --dir on the line, TAVLIK_DIR,
# the last --dir of the options file, else the current folder.
_tavlik_folder() {
  local i word dir=
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == --dir ]]; then
      dir=${COMP_WORDS[i + 1]}
      [[ $dir == = ]] && dir=${COMP_WORDS[i + 2]}
    fi
  done
  [[ -z $dir ]] && dir=$TAVLIK_DIR
  if [[ -z $dir ]]; then
    local file=${XDG_CONFIG_HOME:-$HOME/.config}/tavlik/options
    [[ $file != /* ]] && file=$HOME/.config/tavlik/options
    [[ -r $file ]] &&
      dir=$(sed -n 's/^[[:space:]]*--dir[[:space:]=][[:space:]]*//p' "$file" | tail -n 1)
  fi
  [[ $dir == "~" || $dir == "~/"* ]] && dir=$HOME${dir:1}
  printf '%s\n' "${dir:-.}"
}

_tavlik() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--export=csv" comes as three words: --export, =, csv.
  [[ $cur == = ]] && { prev=${COMP_WORDS[COMP_CWORD - 1]}; cur=; }
  [[ $prev == = ]] && prev=${COMP_WORDS[COMP_CWORD - 2]}
  local IFS=$'\n'
  case $prev in
    --import)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --com1 | --com2)
      COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
      return ;;
    --export)
      COMPREPLY=($(compgen -W $'vcf\ncsv' -- "$cur"))
      return ;;
    --export-log)
      COMPREPLY=($(compgen -W csv -- "$cur"))
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W $'--com1\n--com2\n--caller-id\n--dir\n--use-data-dir\n--import\n--plus=\n--keep-macros\n--with-fax\n--export\n--export-log\n--help\n--version' -- "$cur"))
    return
  fi
  # List names, as tavlik matches them: in any case.
  local dir file name
  dir=$(_tavlik_folder)
  COMPREPLY=()
  for file in "$dir"/*.[lL][sS][tT]; do
    [[ -f $file ]] || continue
    name=${file##*/}
    name=${name%.*}
    [[ ${name,,} == "${cur,,}"* ]] && COMPREPLY+=("$name")
  done
}
complete -F _tavlik tavlik
