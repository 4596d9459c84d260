#!/usr/bin/env bash
# Runs a command against a private Xvfb server on a display the server picks
# itself (-displayfd, so parallel runs never collide), and ends the server
# with the command. Both are bounded: the command gets
# KELVARS_XVFB_LIFETIME seconds (default 120), the server a little more.
# -noreset: the server does not reset when its last client leaves, so a test
# that connects just then is not refused.
#
#   bash scripts/with-xvfb.sh build-asan/tests/os/gui/x11/gui_x11_smoke_test
set -euo pipefail

lifetime=${KELVARS_XVFB_LIFETIME:-120}
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (Debian xvfb; scripts/setup-deps.sh)" >&2; exit 1; }

log=$(mktemp)
coproc XVFB { exec timeout --kill-after=5 "$((lifetime + 30))" Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>"$log"; }
xvfb_pid=$XVFB_PID
stop() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop EXIT

display=""
if ! read -r -t 30 -u "${XVFB[0]}" display || [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$log" >&2
  exit 1
fi

status=0
DISPLAY=":$display" timeout --kill-after=5 "$lifetime" "$@" || status=$?
exit "$status"
