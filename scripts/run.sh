#!/usr/bin/env bash
# Sets up and runs the dialer. Without --com1, it runs in a demo folder
# (demo/) against the built-in modem simulator.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
if [[ " $* " == *" --com1 "* || " $* " == *" --com2 "* ]]; then
  exec "$top/build/tavlik" "$@"
fi
demo="$top/demo"
mkdir -p "$demo"
cd "$demo"
"$top/build/modem_sim" --link "$demo/modem" --transcript "$demo/modem.log" \
  --rule "5551234=BUSY:1" --rule "default=:0" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$demo/modem" ] && break; sleep 0.1; done
"$top/build/tavlik" --com1 "$demo/modem" "$@"
