#!/usr/bin/env bash
# Sets up and runs the dialer. Without --com1 or --com2, it runs in a demo
# folder (demo/) against the modem simulator (tools/modem_sim). With --sip
# it runs on the SIP line instead, against a far phone (tools/sip_far_phone,
# a second baresip), both in a network namespace of their own.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/demo_files.sh
. "$top/scripts/demo_files.sh"
sip=0
for arg in "$@"; do
  case "$arg" in
    --sip) sip=1 ;;
    --) break ;;
  esac
done
# Only the packages and targets this needs: the tests' take far longer.
if [ "$sip" = 1 ]; then
  "$top/scripts/setup.sh" --run --sip tavlik ctrl_guard sip_far_phone default_settings
  exec "$top/scripts/sip_demo.sh" "$@"
fi
"$top/scripts/setup.sh" --run tavlik modem_sim default_settings
for arg in "$@"; do
  case "$arg" in
    --com1 | --com2 | --com1=* | --com2=*) exec "$top/build/tavlik" "$@" ;;
    --) break ;;
  esac
done

demo="$top/demo"
mkdir -p "$demo"
cd "$demo"

# A small list whose numbers the simulator answers in every way a modem can
# (the dialer drops "-" before it dials, so the rules name the bare digits).
if [ ! -e tavlik.lst ]; then
  {
    demo_entry "Busy Bakery" 0 "Always busy: Busy! and a redial every few seconds" "555-0101"
    demo_entry "Quiet Office" 0 "Never answers: lift the phone and time the call" "555-0102"
    demo_entry "Nobody Home" 0 "No answer. and a redial" "555-0103"
    demo_entry "Cut Cable Co" 0 "No dial tone." "555-0104"
    demo_entry "Fax Machine" 0 "A modem answers: the dial is given up" "555-0105"
  } >tavlik.lst
fi
demo_settings "$top/build"

rm -f "$demo/modem"
"$top/build/modem_sim" --link "$demo/modem" --transcript "$demo/modem.tx" \
  --rule "5550101=BUSY:2" \
  --rule "5550102=" \
  --rule "5550103=NO CARRIER:2" \
  --rule "5550104=NO DIALTONE:1" \
  --rule "5550105=CONNECT:2" \
  --rule "default=" </dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -L "$demo/modem" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.05
done
if [ ! -L "$demo/modem" ]; then
  echo "run.sh: the modem simulator did not start" >&2
  exit 1
fi

status=0
"$top/build/tavlik" --com1 "$demo/modem" "$@" || status=$?
exit "$status"
