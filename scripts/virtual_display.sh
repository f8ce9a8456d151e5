# Sourced by ./test, ./bench and scripts/screenshots.sh: starts a virtual X display of its own
# (Xvfb, on a free display number) for the window's tests and pictures, exports DISPLAY, and
# stops it when the calling script exits. Asked for by RUNNER_REQUIRE_DISPLAY=1, the window tests
# then fail rather than skip when no window can be opened.
start_virtual_display() {
  local numberFile
  numberFile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$numberFile" 2>/dev/null &
  virtual_display_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$numberFile" ] && break
    if ! kill -0 "$virtual_display_pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  local number
  number=$(tr -dc '0-9' <"$numberFile")
  rm -f "$numberFile"
  if [ -z "$number" ]; then
    echo "display: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
  export RUNNER_REQUIRE_DISPLAY=1
  trap 'kill "$virtual_display_pid" 2>/dev/null || true' EXIT
  echo "display: Xvfb on $DISPLAY"
}
