# Sourced by the window benchmarks: a work folder of their own, removed at
# the end with every process they started (PIDS, stopped last first), and a
# virtual X server of their own.
#
#   bench_x SIZE [ON_EXIT]   SIZE like 1920x1200; ON_EXIT, a command run once
#                            the processes have stopped. Sets WORK (and goes
#                            there), DISPLAY and XVFB_PID.
PIDS=()
BENCH_ON_EXIT=
bench_cleanup() {
  local i
  for (( i = ${#PIDS[@]} - 1; i >= 0; i-- )); do kill "${PIDS[i]}" 2>/dev/null || true; wait "${PIDS[i]}" 2>/dev/null || true; done
  [[ -z $BENCH_ON_EXIT ]] || $BENCH_ON_EXIT
  rm -rf "$WORK"
}

bench_x() {
  BENCH_ON_EXIT=${2:-}
  WORK=$(mktemp -d)
  trap bench_cleanup EXIT
  cd "$WORK"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>xdisplay >xvfb.log 2>&1 &
  XVFB_PID=$!
  PIDS+=($XVFB_PID)
  for _ in $(seq 100); do [[ -s xdisplay ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 xdisplay)"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}
