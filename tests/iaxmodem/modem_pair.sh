#!/usr/bin/env bash
# Two software modems (iaxmodem) that call each other over IAX2 on the
# loopback: modem A on /tmp/tavlik-iax-a (UDP port 4572), modem B on
# /tmp/tavlik-iax-b (port 4573). A dial on one rings the other, with caller
# ID once the called modem has AT+VCID=1.
#
#   tests/iaxmodem/modem_pair.sh start   write the configurations, start both
#   tests/iaxmodem/modem_pair.sh stop    end the two modems this script started
#   tests/iaxmodem/modem_pair.sh status
#
# Needs root (the configurations live in /etc/iaxmodem) and the iaxmodem
# package. The pids are kept in /tmp/tavlik-iax-{a,b}.pid; stop ends only
# those processes.
set -euo pipefail

conf_dir=/etc/iaxmodem
names=(tavlik-iax-a tavlik-iax-b)
ports=(4572 4573)
cidnames=("Modem A" "Modem B")
cidnumbers=(5550001 5550002)

device() { echo "/tmp/$1"; }
pidfile() { echo "/tmp/$1.pid"; }
logfile() { echo "/tmp/$1.log"; }

write_config() {  # index
  local i=$1 other=$((1 - $1))
  mkdir -p "$conf_dir"
  cat >"$conf_dir/${names[$i]}" <<CONF
device		$(device "${names[$i]}")
owner		root:root
mode		660
port		${ports[$i]}
refresh		0
server		127.0.0.1:${ports[$other]}
peername	${names[$i]}
secret		tavlik
cidname		${cidnames[$i]}
cidnumber	${cidnumbers[$i]}
codec		slinear
CONF
}

running() {  # name
  local pid
  pid=$(cat "$(pidfile "$1")" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

start() {
  command -v iaxmodem >/dev/null || { echo "iaxmodem is not installed" >&2; exit 1; }
  for i in 0 1; do
    local name=${names[$i]}
    if running "$name"; then continue; fi
    write_config "$i"
    rm -f "$(device "$name")"
    iaxmodem "$name" >"$(logfile "$name")" 2>&1 </dev/null &
    echo $! >"$(pidfile "$name")"
  done
  # Ready once both devices exist.
  for _ in $(seq 1 100); do
    if [ -e "$(device "${names[0]}")" ] && [ -e "$(device "${names[1]}")" ]; then
      echo "modem A: $(device "${names[0]}")  modem B: $(device "${names[1]}")"
      return 0
    fi
    sleep 0.1
  done
  echo "the modems did not come up; see $(logfile "${names[0]}") and $(logfile "${names[1]}")" >&2
  stop
  exit 1
}

stop() {
  for name in "${names[@]}"; do
    local pid
    pid=$(cat "$(pidfile "$name")" 2>/dev/null) || continue
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$(pidfile "$name")" "$(device "$name")"
    # No configuration is left for the package's own service to start.
    rm -f "$conf_dir/$name"
  done
}

status() {
  for name in "${names[@]}"; do
    if running "$name"; then
      echo "$name: running, pid $(cat "$(pidfile "$name")"), device $(device "$name")"
    else
      echo "$name: not running"
    fi
  done
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
