#!/usr/bin/env bash
# The real client under Xvfb, up to the first paint of its window: what it has
# mapped then must include none of the libraries that only some features use
# (they live in modules opened on first use), and each module must be there
# with every library it needs.
#   lazy_libraries_test.sh BREVANTO MODULE_DIR MODULE...
set -euo pipefail
client=$1
modules=$2
shift 2
. "$(cd "$(dirname "$0")" && pwd)/work_folder.sh"
start_work_folder brevanto-lazy

for module in "$@"; do
  file="$modules/libbrevanto-$module.so"
  [ -f "$file" ] || fail "the module $file was not built"
  missing=$(ldd "$file" | grep "not found" || true)
  [ -z "$missing" ] || fail "the module $file needs libraries that are missing: $missing"
done

# libcurl (and the TLS and name libraries it brings) is opened by the first
# address read or request, on a worker: the program itself does not name it.
needed=$(readelf -d "$client" | grep NEEDED || true)
if echo "$needed" | grep -q "libcurl"; then fail "the program links libcurl at start:
$needed"; fi

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
display=":$((500 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

mkfifo "$work/out"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} BREVANTO_FIRST_PAINT_MARK=loginScreen BREVANTO_BASE_URL=http://127.0.0.1:9 \
  "$client" > "$work/out" 2> "$work/client.log" &
pids+=($!)
client_pid=$!
painted=0
exec 3< "$work/out"
while IFS= read -r -t 120 line <&3; do
  if [ "$line" = "first-paint" ]; then painted=1; break; fi
done
((painted)) || fail "the window was not painted"
maps=$(cat "/proc/$client_pid/maps")
echo "mapped $(echo "$maps" | wc -l) regions at the first paint"
# A signed-out start (no pair in the keyring) opens libcurl with its first
# request, not beside the building of its window.
lazy="libbrevanto-|libQt6Pdf|libtesseract|liblept|libpoppler|libheif|libde265|libx265|libaom|libdav1d|libomp|libarchive|libcurl"
found=$(echo "$maps" | awk '{print $6}' | grep -E "/($lazy)[^/]*$" | sort -u || true)
[ -z "$found" ] || fail "the start mapped libraries it should open only on first use:
$found"
echo "lazy libraries: none of ($lazy) mapped at the first paint; modules $* present"
