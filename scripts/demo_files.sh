# The demos' files, sourced by scripts/run.sh and scripts/sip_demo.sh.

# One entry in the list file's fixed-width lines: name, calls, note, number.
demo_entry() {
  printf '%-36.36s %d\r\n%-60.60s\r\n%-60.60s\r\n' "$1" "$2" "$3" "$4"
}

# The settings file with the program's defaults (tools/default_settings of
# the build folder $1), unless the folder has one already.
demo_settings() {
  if [ ! -e tavlik.cnf ]; then
    "$1/default_settings" >tavlik.cnf.new
    mv tavlik.cnf.new tavlik.cnf
  fi
}
