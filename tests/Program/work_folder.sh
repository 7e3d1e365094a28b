# Sourced by the whole-program scripts: a work folder that goes when the
# script ends, and the processes started for it (pids), stopped last first.
#   start_work_folder PREFIX   sets work and pids and installs the clean-up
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
