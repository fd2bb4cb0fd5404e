#!/usr/bin/env bash
# Two software modems (iaxmodem) that call each other over IAX2 on a
# loopback of their own: modem A on DIR/modem-a (A's number 5550001), modem
# B on DIR/modem-b (5550002). A dial on one rings the other, with caller ID
# once the called modem has AT+VCID=1.
#
#   tests/iaxmodem/modem_pair.sh run DIR
#
# The pair runs in namespaces of its own (network, mount, process): its UDP
# ports, its /etc/iaxmodem and /var/log/iaxmodem (bound to folders in DIR)
# and its processes are seen by nothing else, so another iaxmodem on the
# machine, or a second pair at once, never meets it. The devices are
# symbolic links to pseudo-terminals, usable from outside.
#
# Prints "ready DIR/modem-a DIR/modem-b" once both devices exist, then holds
# the pair until its standard input ends (EOF, Ctrl-D) or a signal comes,
# and removes the modems, their devices and configurations on every way out;
# if this script is killed outright the kernel ends the namespace's
# processes with it. Exits 77 with the reason when the namespaces cannot be
# made (not root), 1 with the reason when the pair does not come up (its
# logs in DIR/log). Every line this prints goes to standard output.
set -euo pipefail

ports=(4572 4573)
letters=(a b)
cidnames=("Modem A" "Modem B")
cidnumbers=(5550001 5550002)

usage() {
  echo "usage: $0 run DIR" >&2
  exit 2
}

write_config() {  # dir id index
  local dir=$1 id=$2 i=$3 other=$((1 - $3))
  cat >"$dir/etc/tavlik-${letters[$i]}-$id" <<CONF
device		$dir/modem-${letters[$i]}
owner		root:root
mode		660
port		${ports[$i]}
refresh		0
server		127.0.0.1:${ports[$other]}
peername	tavlik-${letters[$i]}-$id
secret		tavlik
cidname		${cidnames[$i]}
cidnumber	${cidnumbers[$i]}
codec		slinear
CONF
}

# Runs as the first process of the new namespaces.
inside() {  # dir id
  dir=$1 id=$2  # globals: the EXIT trap runs after this function
  pids=()
  cleanup() {
    set +e
    trap - EXIT INT TERM HUP
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    for l in "${letters[@]}"; do
      rm -f "$dir/modem-$l" "$dir/modem-$l.pid" "$dir/etc/tavlik-$l-$id"
    done
  }
  trap cleanup EXIT
  trap 'exit 143' INT TERM HUP
  ip link set lo up || { echo "the namespace's loopback cannot be brought up"; exit 1; }
  mount --bind "$dir/etc" /etc/iaxmodem && mount --bind "$dir/log" /var/log/iaxmodem ||
    { echo "$dir cannot be bound over /etc/iaxmodem and /var/log/iaxmodem"; exit 1; }
  for i in 0 1; do
    write_config "$dir" "$id" "$i"
    iaxmodem "tavlik-${letters[$i]}-$id" >>"$dir/log/stderr" 2>&1 </dev/null &
    pids+=($!)
    echo $! >"$dir/modem-${letters[$i]}.pid"
  done
  # Ready once both devices exist: at most 30 s, however slow the machine.
  local tries=0
  until [ -e "$dir/modem-a" ] && [ -e "$dir/modem-b" ]; do
    if ((tries++ > 300)) || ! kill -0 "${pids[@]}" 2>/dev/null; then
      echo "the modems did not come up; see $dir/log"
      exit 1
    fi
    sleep 0.1
  done
  echo "ready $dir/modem-a $dir/modem-b"
  # Hold until standard input ends; a signal interrupts the wait.
  cat <&0 >/dev/null &  # explicit: a background job would read /dev/null
  pids+=($!)
  wait $! || true
}

run() {  # dir
  local dir
  dir=$(realpath -m "$1")
  if [ "$(id -u)" != 0 ]; then
    echo "skip: the modem pair needs root for its network namespace (unshare --net)"
    exit 77
  fi
  if ! unshare --net --mount --pid --fork true 2>/dev/null; then
    echo "skip: no network namespace can be made here (unshare --net --mount --pid failed)"
    exit 77
  fi
  command -v iaxmodem >/dev/null || { echo "iaxmodem is not installed"; exit 1; }
  command -v ip >/dev/null || { echo "ip (iproute2) is not installed"; exit 1; }
  mkdir -p "$dir/etc" "$dir/log" /etc/iaxmodem /var/log/iaxmodem
  # The run's id in the names: the folder's own, unique while it exists.
  local id
  id=$(basename "$dir" | tr -c 'A-Za-z0-9_\n-' '_')
  # unshare itself ignores INT and TERM: a signal here kills it, and its
  # child, the namespace's first process, is then sent TERM and cleans up.
  unshare --net --mount --pid --fork --kill-child=SIGTERM \
    bash "$0" inside "$dir" "$id" <&0 &
  local child=$!
  trap 'kill -KILL "$child" 2>/dev/null; exit 143' INT TERM HUP
  local status=0
  wait "$child" || status=$?
  exit "$status"
}

case "${1:-}" in
  run) [ $# -eq 2 ] || usage; run "$2" ;;
  inside) [ $# -eq 3 ] || usage; inside "$2" "$3" ;;
  *) usage ;;
esac
