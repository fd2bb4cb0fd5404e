# The demos' files, sourced by scripts/run.sh and scripts/sip_demo.sh.

# One entry in the list file's fixed-width lines: name, calls, note, number.
demo_entry() {
  printf '%-36.36s %d\r\n%-60.60s\r\n%-60.60s\r\n' "$1" "$2" "$3" "$4"
}

# The settings file with its defaults, unless the folder has one already.
demo_settings() {
  if [ ! -e tavlik.cnf ]; then
    printf '%s\r\n' 1 1200 TYPE T 2 "AT S7=45 M1 X4 V1 Q0 L3" ATH0 "" "" "" "" "" "" "" "" "" "" "" \
      >tavlik.cnf
  fi
}
