# Sourced by the whole-program scripts: a work folder that goes when the
# script ends, and the processes started for it (pids), stopped last first.
#   start_work_folder PREFIX   sets work and pids and installs the clean-up
#   fail TEXT                  says why, prints every log of the work folder, ends
#   waitfor COMMAND WHAT       waits up to 30 s until COMMAND succeeds
#   grab NAME                  keeps a screenshot as $grabs/$grab_prefix NAME.png
start_work_folder() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  pids=()
  trap stop_work_folder EXIT
}
stop_work_folder() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] || continue
    echo "--- $(basename "$log" .log) log" >&2
    cat "$log" >&2 || true
  done
  exit 1
}
waitfor() {
  for _ in $(seq 1 150); do
    if eval "$1"; then return 0; fi
    sleep 0.2
  done
  fail "timed out waiting for: $2"
}
grab() {
  sleep 0.5
  xwd -root -silent > "$work/screen.xwd"
  python3 "$(dirname "${BASH_SOURCE[0]}")/xwd_to_png.py" "$work/screen.xwd" "$grabs/${grab_prefix}$1.png"
}
