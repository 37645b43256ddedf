#!/usr/bin/env bash
# The main job: installs what is missing, builds, registers the 32-bit Brisel3.dll in a private
# Wine prefix and runs the demo client, whose error travels through three procedures and is
# reported in the "Ekro Error" box and the per-user log. Then prints the report text and the log
# file as it is on disk.
#
# With DISPLAY set the box appears on that display and the user presses OK. Without one, the demo
# starts its own Xvfb, the client finds its box, a screenshot goes to build/demo/ekro-error.png,
# and the client presses OK itself.
#
# Safe to run again; quick when everything is in place. BRISEL3_DEMO_TREE=<32-bit build tree>
# runs the demo from that tree (built with cmake --build) instead of the standard trees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
mkdir -p build
if [ -n "${BRISEL3_DEMO_TREE:-}" ]; then
  tree=$(realpath "$BRISEL3_DEMO_TREE")
  cmake --build "$tree"
else
  bash scripts/build.sh
  tree="$root/build/mingw-i686"
fi
dll="$tree/bin/Brisel3.dll"
client="$tree/examples/bin/demo_client.exe"
demo="$root/build/demo"
mkdir -p "$demo"

export WINEPREFIX="$root/build/wine/demo" WINEDEBUG=-all
bash scripts/wine-prefix.sh "$WINEPREFIX" x11

xvfb_pid=
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The display comes first: Wine's desktop process, started with the prefix's first program,
# keeps the display it found.
wineserver -k </dev/null >/dev/null 2>&1 || true
own_display=
if [ -z "${DISPLAY:-}" ]; then
  display=
  for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "demo: no free X display number" >&2; exit 1; }
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
  done
  export DISPLAY="$display"
  own_display=yes
fi

# Registration with the platform's own tool, as an installer does. The demo client binds early,
# so the VBA stand-in type library is not needed here.
echo "== Registering $(basename "$dll") (32-bit) in $WINEPREFIX"
wine regsvr32 /s "$(winepath -w "$dll")" </dev/null

log="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Ekro 6/ekro.log"
rm -f "$log" "$demo/box-open" "$demo/screenshot-done"

status=0
if [ -z "$own_display" ]; then
  echo "== Running demo_client on display $DISPLAY"
  (cd "$demo" && wine "$client") || status=$?
else
  echo "== Running demo_client --auto on Xvfb $DISPLAY"
  (cd "$demo" && exec wine "$client" --auto </dev/null) &
  client_pid=$!
  # The client writes box-open while its box is on screen and waits for screenshot-done.
  for _ in $(seq 600); do
    [ -e "$demo/box-open" ] && break
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "$demo/box-open" ]; then
    import -display "$DISPLAY" -window root "$demo/ekro-error.png"
    echo "== Screenshot: $demo/ekro-error.png"
  else
    echo "demo: the report box did not appear" >&2
  fi
  touch "$demo/screenshot-done"
  wait "$client_pid" || status=$?
fi
rm -f "$demo/box-open" "$demo/screenshot-done"
[ "$status" -eq 0 ] || { echo "demo: demo_client failed ($status)" >&2; exit "$status"; }

echo "== Report text"
sed -n '/^Error number:/,$p' "$log" | tr -d '\r'
echo "== Log file $log"
cat "$log"
echo "== Log file bytes (od -c)"
od -c "$log"
