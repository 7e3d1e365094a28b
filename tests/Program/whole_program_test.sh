#!/usr/bin/env bash
# The real client under Xvfb against the stand-in server: the sign-in screen
# without a token, a web sign-in whose callback leads into onboarding, the
# four onboarding steps (reported 1, 2, 3, 4) and the closing page, the main
# window with sidebar, bell and sync chip, Ctrl+Shift+R syncing, and an
# orderly end on SIGTERM that leaves the database whole. A
# screenshot of each state is kept in the grabs folder.
#   whole_program_test.sh BREVANTO STANDIN GRABS_DIR
set -euo pipefail
client=$1
standin=$2
grabs=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$grabs"
. "$(cd "$(dirname "$0")" && pwd)/work_folder.sh"
start_work_folder brevanto-program
grab_prefix=program-
key() { xdotool key --delay 60 "$@"; sleep 0.15; }
type_text() { xdotool type --delay 20 "$1"; sleep 0.1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$work/bin"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A private session bus with a keyring for the token store.
dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
pids+=($!)
waitfor "[ -S '$work/bus' ]" "the session bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
(echo -n brevanto-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1) &
pids+=($!)

# A display of our own.
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
waitfor "xdotool getmouselocation >/dev/null 2>&1" "the X display"

"$standin" --demo --onboarding > "$work/standin.log" 2>&1 &
pids+=($!)
waitfor "head -1 '$work/standin.log' | grep -q '^http://'" "the stand-in server"
base=$(head -1 "$work/standin.log")

# The "browser": follows the hand-off page and hands its brevanto: address
# to the running client, as the desktop's scheme handler would.
cat > "$work/bin/xdg-open" <<SCRIPT
#!/usr/bin/env bash
location=\$(curl -s -D - -o /dev/null "\$1" | tr -d '\\r' | sed -n 's/^[Ll]ocation: //p')
echo "open \$1 -> \$location" >> "$work/open.log"
case "\$location" in brevanto:*) exec "$client" "\$location" >> "$work/open.log" 2>&1 ;; esac
SCRIPT
chmod +x "$work/bin/xdg-open"

# A bus service left by a build tree that is gone: whoever creates that path
# again would run as the user. The start removes it.
applications="$XDG_DATA_HOME/applications"
services="$XDG_DATA_HOME/dbus-1/services"
mkdir -p "$applications" "$services"
printf '[D-BUS Service]\nName=nl.brevanto.Brevanto\nExec="%s"\n' "$work/gone/brevanto" > "$services/nl.brevanto.Brevanto.service"
entries=("$applications/nl.brevanto.Brevanto.desktop" "$applications/nl.brevanto.Brevanto.Share.desktop"
         "$services/nl.brevanto.Brevanto.service")

started=$(date +%s%N)
# Under umask 002 (a shared group): the entries are 0644 all the same.
(umask 002; ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} PATH="$work/bin:$PATH" BREVANTO_BASE_URL="$base" \
  exec "$client" > "$work/client.log" 2>&1) &
pids+=($!)
client_pid=$!

# A first start with a fresh data folder shows its window within 10 s.
waitfor "xdotool search --name '^Brevanto$' >/dev/null 2>&1" "the main window"
shown_ms=$((($(date +%s%N) - started) / 1000000))
((shown_ms <= 10000)) || fail "the window took ${shown_ms} ms to appear"
window=$(xdotool search --name '^Brevanto$' | head -1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
waitfor "grep -q 'scherm: login' '$work/client.log'" "the sign-in screen"
grab 1-sign-in
grep -q "POST /api/auth/native/redeem" "$work/standin.log" && fail "signed in without a token"

# "Inloggen bij Brevanto" has the focus.
key space
waitfor "grep -q 'brevanto://onboarding' '$work/open.log' 2>/dev/null" "the hand-off page"
# A sign-up link from outside asks first; "Annuleren" is the default answer,
# and Tab reaches "Doorgaan" (the question has no other control).
sleep 1.5
if ! grep -q 'scherm: onboarding' "$work/client.log"; then
  grab 1b-onboarding-question
  key Tab space
fi
waitfor "grep -q 'scherm: onboarding' '$work/client.log'" "onboarding after the callback"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

# Company step: company, KvK, BTW, first and last name, street, postcode,
# city, the terms toggle, the main button.
type_text "Studio Test"; key Tab Tab Tab
type_text "Sanne"; key Tab
type_text "de Vries"; key Tab Tab Tab Tab
key space
grab 2-onboarding-company
key Tab space
waitfor "grep -q 'onboarding/step {\"step\":1}' '$work/standin.log'" "step 1 reported"
grab 3-onboarding-passkey
# Passkey and integrations: "Overslaan".
key Tab space
waitfor "grep -q 'onboarding/step {\"step\":2}' '$work/standin.log'" "step 2 reported"
key Tab space
waitfor "grep -q 'onboarding/step {\"step\":3}' '$work/standin.log'" "step 3 reported"
grab 4-onboarding-first-customer
type_text "Klant BV"; key Tab Tab Tab space
waitfor "grep -q 'onboarding/step {\"step\":4}' '$work/standin.log'" "step 4 reported"
grab 5-onboarding-done
key space
waitfor "grep -q 'scherm: shell' '$work/client.log'" "the signed-in session"
waitfor "grep -q 'GET /api/sync/pull' '$work/standin.log'" "the first sync"
steps=$(grep -o 'onboarding/step {"step":[0-9]}' "$work/standin.log" | grep -o '[0-9]' | tr -d '\n')
[ "$steps" = "12344" ] || fail "step reports were $steps, expected 1 2 3 4 and the closing 4"
sleep 1
grab 6-main-window

pulls=$(grep -c 'GET /api/sync/pull' "$work/standin.log")
xdotool windowfocus --sync "$window" 2>/dev/null || true
key ctrl+shift+r
waitfor "[ \$(grep -c 'GET /api/sync/pull' '$work/standin.log') -gt $pulls ]" "a sync after Ctrl+Shift+R"
grab 7-after-sync-now

kill -0 "$client_pid" 2>/dev/null || fail "the client ended"

# A run from the build tree registers for as long as it runs: its own entries
# (the "Open with" one at least), 0644, starting this program; no trace of the gone one.
[ -f "$applications/nl.brevanto.Brevanto.Share.desktop" ] || fail "no \"Open with\" entry while the client runs"
for entry in "${entries[@]}"; do
  [ -e "$entry" ] || continue
  [ "$(stat -c %a "$entry")" = 644 ] || fail "$entry is $(stat -c %a "$entry"), not 644"
  grep -q "$work/gone" "$entry" && fail "$entry still starts the program that is gone"
  grep -q "^Exec=\"$client" "$entry" || grep -q "^Exec=\"$(dirname "$client")/brevanto-open" "$entry" ||
    fail "$entry starts another program: $(grep '^Exec=' "$entry")"
done

# SIGTERM ends the client as closing it does: exit status 0 within 10 s, and
# the database it leaves behind is whole.
kill -TERM "$client_pid"
for _ in $(seq 1 50); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$client_pid" 2>/dev/null && fail "the client did not end within 10 s of SIGTERM"
status=0
wait "$client_pid" || status=$?
((status == 0)) || fail "the client ended with status $status on SIGTERM"
grep -q "^signaal: 15$" "$work/client.log" || fail "the client did not see SIGTERM"
# ... and takes its entries away at its exit.
for entry in "${entries[@]}"; do
  [ ! -e "$entry" ] || fail "$entry outlived the run from the build tree"
done
database="$XDG_DATA_HOME/Brevanto/brevanto.sqlite"
[ -f "$database" ] || fail "no database at $database"
integrity=$(sqlite3 "$database" "PRAGMA integrity_check" 2>&1)
[ "$integrity" = "ok" ] || fail "the database is damaged after SIGTERM: $integrity"
[ ! -e "$database-wal" ] || [ ! -s "$database-wal" ] || echo "note: the write-ahead log was left with content"
echo "whole program: start within ${shown_ms} ms, sign-in, onboarding 1-4, main window, Ctrl+Shift+R and SIGTERM passed"
