# bash completion for tavlik: the options, the export formats, files after
# --import, folders after --dir, and the lists of the lists folder. Names
# from the disk are only compared and handed to readline, which quotes them
# as it inserts them: nothing in a name is ever expanded or run.

# Every option tavlik takes; one ending in "=" takes its value in the same
# word.
_tavlik_options=(--com1 --com2 --caller-id --caller-id= --sip --plus= --dir
  --use-data-dir --import --keep-macros --with-fax --export --export-log
  --help --version)

# The word as typed with its quoting taken off: backslashes, '...' and
# "..." (an unclosed quote runs to the end), nothing expanded.
_tavlik_dequote() {
  local word=$1 out= quote= c
  while [[ -n $word ]]; do
    c=${word:0:1}
    word=${word:1}
    if [[ $c == "$quote" ]]; then
      quote=
    elif [[ $c == \\ && $quote != "'" && -n $word ]]; then
      out+=${word:0:1}
      word=${word:1}
    elif [[ -z $quote && ($c == "'" || $c == '"') ]]; then
      quote=$c
    else
      out+=$c
    fi
  done
  printf '%s' "$out"
}

# The name as it must stand on the command line after the quote the word
# opened ("", ' or "); readline closes that quote.
_tavlik_quoted() {
  local name=$2
  case $1 in
    "'") name=${name//\'/\'\\\'\'} ;;
    '"')
      name=${name//\\/\\\\}
      name=${name//\"/\\\"}
      name=${name//\$/\\\$}
      name=${name//\`/\\\`}
      name=${name//!/\"\'!\'\"} ;;  # no history expansion
    *) printf -v name %q "$name" ;;
  esac
  printf '%s' "$name"
}

# The lists folder as tavlik would choose it: --dir on the line, TAVLIK_DIR,
# the last --dir of the options file, else the current folder.
_tavlik_folder() {
  local i dir=
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == --dir ]]; then
      dir=${COMP_WORDS[i + 1]}
      [[ $dir == = ]] && dir=${COMP_WORDS[i + 2]}
      dir=$(_tavlik_dequote "$dir")
    fi
  done
  [[ -z $dir ]] && dir=$TAVLIK_DIR
  if [[ -z $dir ]]; then
    local file=${XDG_CONFIG_HOME:-$HOME/.config}/tavlik/options
    [[ $file != /* ]] && file=$HOME/.config/tavlik/options
    # A regular file only, as tavlik reads it: a FIFO would hang the shell.
    [[ -f $file && -r $file ]] &&
      dir=$(sed -n 's/^[[:space:]]*--dir[[:space:]=][[:space:]]*//p' "$file" | tail -n 1)
  fi
  [[ $dir == "~" || $dir == "~/"* ]] && dir=$HOME${dir:1}
  printf '%s\n' "${dir:-.}"
}

# COMPREPLY from a generator's lines, one a candidate, none of them expanded.
_tavlik_reply() {
  mapfile -t COMPREPLY < <("$@")
}

_tavlik() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--export=csv" comes as three words: --export, =, csv.
  local equals=
  [[ $cur == = ]] && { prev=${COMP_WORDS[COMP_CWORD - 1]}; cur=; equals=1; }
  [[ $prev == = ]] && { prev=${COMP_WORDS[COMP_CWORD - 2]}; equals=1; }
  cur=$(_tavlik_dequote "$cur")
  COMPREPLY=()
  local word
  case $prev in
    --plus) return ;;  # digits
    --caller-id) [[ -n $equals ]] && return ;;  # a modem command
    --import)
      compopt -o filenames 2>/dev/null
      _tavlik_reply compgen -f -- "$cur"
      return ;;
    --dir)
      compopt -o filenames 2>/dev/null
      _tavlik_reply compgen -d -- "$cur"
      return ;;
    --com1 | --com2)
      compopt -o filenames 2>/dev/null
      _tavlik_reply compgen -f -- "${cur:-/dev/tty}"
      return ;;
    --export | --export-log)
      for word in vcf csv; do
        [[ $prev == --export-log && $word == vcf ]] && continue
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
      done
      return ;;
  esac
  if [[ $cur == -* ]]; then
    for word in "${_tavlik_options[@]}"; do
      [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  # List names, as tavlik matches them: in any case; one candidate a file,
  # quoted here for the place it goes (readline's own quoting of names that
  # are no file of the current folder leaves some characters bare).
  local dir file name quote=${COMP_WORDS[COMP_CWORD]:0:1}
  [[ $quote == [\"\'] ]] || quote=
  dir=$(_tavlik_folder)
  for file in "$dir"/*.[lL][sS][tT]; do
    [[ -f $file ]] || continue
    name=${file##*/}
    name=${name%.*}
    [[ ${name,,} == "${cur,,}"* ]] && COMPREPLY+=("$(_tavlik_quoted "$quote" "$name")")
  done
}
complete -F _tavlik tavlik
