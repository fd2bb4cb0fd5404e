#!/usr/bin/env bash
# The SIP demo (scripts/run.sh --sip, which builds first): the dialer runs
# with --sip in demo/ on the list sipdemo.lst against a far phone
# (tools/sip_far_phone: a second baresip that answers, rejects or lets ring
# each number), both in a network namespace of their own, so nothing on the
# machine reaches them or is reached. The account and baresip config are
# written to a temporary XDG_CONFIG_HOME: the user's own are never read.
# The far phone ends when the dialer does, however it ends (and with this
# script, should it be killed). For the tests: TAVLIK_DEMO_DIR names
# another folder than demo/, TAVLIK_BUILD_DIR another build than build/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/demo_files.sh
. "$top/scripts/demo_files.sh"

# Into a private network first: as root a plain one, else in a user
# namespace where that is allowed.
if [ -z "${TAVLIK_SIP_DEMO_NS:-}" ]; then
  export TAVLIK_SIP_DEMO_NS=1
  if [ "$(id -u)" = 0 ]; then
    exec unshare --net -- "$0" "$@"
  fi
  if unshare --map-root-user --net true 2>/dev/null; then
    exec unshare --map-root-user --net -- "$0" "$@"
  fi
  echo "run.sh --sip: a network namespace of its own is needed: run it as root" >&2
  exit 1
fi
ip link set lo up

# The far phone's numbers. The dialer drops "-" before it dials, so the
# rules name the bare digits; 555-0299 has no rule (404 Not Found).
far_rules=(
  --rule 5550201=answer:5 "Answering Desk"
  --rule 5550202=busy:1 "Busy Signal Inc"
  --rule 5550203=ring "Nobody Home"
  --rule 5550204=callback:2:10 "Call Me Back"
  --rule 5550205=answer:0:10 "Short Talker"
)

demo="${TAVLIK_DEMO_DIR:-$top/demo}"
build="${TAVLIK_BUILD_DIR:-$top/build}"
mkdir -p "$demo"
cd "$demo"
if [ ! -e sipdemo.lst ]; then
  {
    demo_entry "Answering Desk" 0 "Answers after two rings: the call timer starts by itself" "555-0201"
    demo_entry "Busy Signal Inc" 0 "Always busy (486): said, and redialled every few seconds" "555-0202"
    demo_entry "Nobody Home" 0 "Rings on: given up after the ring time (S7, 45 s), redialled" "555-0203"
    demo_entry "Call Me Back" 0 "Answers, hangs up, and calls you back 10 s later" "555-0204"
    demo_entry "Short Talker" 0 "Answers at once and hangs up after 10 s" "555-0205"
    demo_entry "Wrong Number" 0 "No such number (404): said, and the dial is given up" "555-0299"
  } >sipdemo.lst
fi
demo_settings "$build"

# The dialer's account and baresip lines, and a runtime folder for its
# baresip, all in a folder of this run only.
run="$(mktemp -d "${TMPDIR:-/tmp}/tavlik-sipdemo.XXXXXX")"
far=""
finish() {
  trap '' HUP INT TERM  # a second signal does not cut the clean-up short
  if [ -n "$far" ]; then
    kill "$far" 2>/dev/null || true
    wait "$far" 2>/dev/null || true
  fi
  # The dialer's baresip may still be writing its folder here as it dies.
  for _ in 1 2 3 4 5; do
    rm -rf "$run" 2>/dev/null && break
    sleep 0.2
  done
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -m 700 "$run/config" "$run/config/tavlik" "$run/runtime" "$run/farphone"
(
  umask 077
  printf '%s\n' "address = sip:demo@127.0.0.1:15062" "register = no" \
    >"$run/config/tavlik/sip-account"
)
printf '%s\n' "sip_listen 127.0.0.1:15060" "net_interface 127.0.0.1" \
  "audio_player aubridge,nil" "audio_alert aubridge,nil" "audio_source ausine,440" \
  "ausrc_srate 48000" "ausrc_channels 2" >"$run/config/tavlik/baresip-config"

"$build/sip_far_phone" --listen 127.0.0.1:15062 --folder "$run/farphone" \
  --ready "$run/farphone/ready" --log "$demo/farphone.log" \
  --callback-to sip:demo@127.0.0.1:15060 "${far_rules[@]}" \
  </dev/null 2>"$demo/farphone.err" &
far=$!
for _ in $(seq 300); do
  [ -e "$run/farphone/ready" ] && break
  kill -0 "$far" 2>/dev/null || break
  sleep 0.05
done
if [ ! -e "$run/farphone/ready" ]; then
  echo "run.sh: the far phone did not start:" >&2
  cat "$demo/farphone.err" "$run/farphone/output" >&2 2>/dev/null || true
  exit 1
fi

# The demo list unless the user names one (or other options).
args=()
for arg in "$@"; do
  [ "$arg" = --sip ] || args+=("$arg")
done
[ ${#args[@]} -gt 0 ] || args=(sipdemo)
status=0
XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime" \
  "$build/tavlik" --sip "${args[@]}" || status=$?
exit "$status"
