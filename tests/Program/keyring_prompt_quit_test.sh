#!/usr/bin/env bash
# Quitting while the desktop keyring asks for its password: the real client
# under Xvfb on a private session bus whose Secret Service never answers its
# prompt (brevanto-secret-standin). Twice:
#  1. nothing stored, so the start reads no pair; the demo sign-in's code is
#     redeemed and storing the pair meets the prompt: the sign-in screen says
#     the keyring waits, and SIGTERM ends the client within a second, the
#     sign-in not completed;
#  2. a stored pair behind a locked keyring: the start's read meets the
#     prompt, the screen says so, and "Afsluiten" (Ctrl+Q) ends the client
#     within a second.
#   keyring_prompt_quit_test.sh BREVANTO STANDIN SECRET_STANDIN GRABS_DIR
set -euo pipefail
client=$1
standin=$2
secrets=$3
grabs=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$grabs"
. "$here/work_folder.sh"
start_work_folder brevanto-keyring
grab_prefix=program-keyring-
# Milliseconds until the process has ended, at most 5 s (then 5000).
time_to_end() {
  local pid=$1 started=$2
  for _ in $(seq 1 500); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null && { echo 5000; return; }
  echo $((($(date +%s%N) - started) / 1000000))
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$work/bin"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
pids+=($!)
waitfor "[ -S '$work/bus' ]" "the session bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"

display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
waitfor "xdotool getmouselocation >/dev/null 2>&1" "the X display"

"$standin" --demo > "$work/standin.log" 2>&1 &
pids+=($!)
waitfor "head -1 '$work/standin.log' | grep -q '^http://'" "the stand-in server"
base=$(head -1 "$work/standin.log")
# The browser of the demo sign-in (as bash scripts/run --demo-sign-in has it).
cat > "$work/bin/xdg-open" <<SCRIPT
#!/usr/bin/env bash
location=\$(curl -s -D - -o /dev/null "\$1" | tr -d '\\r' | sed -n 's/^[Ll]ocation: //p')
echo "open \$1 -> \$location" >> "$work/open.log"
case "\$location" in brevanto:*) exec "$client" "\$location" >> "$work/open.log" 2>&1 ;; esac
SCRIPT
chmod +x "$work/bin/xdg-open"

# Starts the Secret Service stand-in (arguments as given) and the client
# (with --sign-in when asked); sets secrets_pid and client_pid.
start_round() {
  local sign_in=$1
  shift
  : > "$work/secrets.log"
  : > "$work/client.log"
  "$secrets" "$@" > "$work/secrets.log" 2>&1 &
  secrets_pid=$!
  pids+=($secrets_pid)
  waitfor "grep -q '^ready$' '$work/secrets.log'" "the Secret Service stand-in"
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} PATH="$work/bin:$PATH" BREVANTO_BASE_URL="$base" \
    "$client" $sign_in > "$work/client.log" 2>&1 &
  client_pid=$!
  pids+=($client_pid)
}
end_round() {
  kill "$secrets_pid" 2>/dev/null || true
  wait "$secrets_pid" 2>/dev/null || true
}

# 1. The sign-in's write meets the prompt; SIGTERM.
start_round --sign-in --nothing-stored
waitfor "grep -q 'POST /api/auth/native/redeem' '$work/standin.log'" "the demo sign-in's redemption"
waitfor "grep -q '^Prompt$' '$work/secrets.log'" "the keyring's prompt on storing the pair"
waitfor "grep -q '^sleutelbos: wacht op wachtwoord$' '$work/client.log'" "the sign-in screen saying the keyring waits"
grab 1-storing
kill -TERM "$client_pid"
ms=$(time_to_end "$client_pid" "$(date +%s%N)")
((ms <= 1000)) || fail "the client took ${ms} ms to end on SIGTERM during the keyring's prompt"
wait "$client_pid" 2>/dev/null || true
grep -q "^signaal: 15$" "$work/client.log" || fail "the client did not see SIGTERM"
grep -q "^scherm: shell" "$work/client.log" && fail "the sign-in was completed although its pair was never stored"
end_round
echo "keyring round 1: ended ${ms} ms after SIGTERM while storing the pair"

# 2. The start's read meets the prompt; "Afsluiten" by its shortcut.
start_round ""
waitfor "grep -q '^Prompt$' '$work/secrets.log'" "the keyring's prompt on reading the pair"
waitfor "grep -q '^sleutelbos: wacht op wachtwoord$' '$work/client.log'" "the sign-in screen saying the keyring waits"
waitfor "xdotool search --onlyvisible --name '^Brevanto$' >/dev/null 2>&1" "the main window"
window=$(xdotool search --onlyvisible --name '^Brevanto$' | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
grab 2-reading
started=$(date +%s%N)
xdotool key ctrl+q
ms=$(time_to_end "$client_pid" "$started")
((ms <= 1000)) || fail "the client took ${ms} ms to end on Afsluiten during the keyring's prompt"
end_round
echo "keyring round 2: ended ${ms} ms after Afsluiten while reading the pair"
echo "keyring prompt: 2 passed, 0 failed"
