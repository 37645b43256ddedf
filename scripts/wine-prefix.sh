#!/usr/bin/env bash
# Creates, once, a private Wine prefix and prepares it for unattended runs: the crash debugger
# off in both registry views (a crash then ends the process instead of hanging), and either
# headless message boxes that are still real windows (mode "headless") or an X11 desktop
# without window-manager delays (mode "x11", for screenshots under Xvfb).
# Usage: wine-prefix.sh PREFIX [headless|x11]
set -euo pipefail
prefix=$(realpath -m "$1")
mode=${2:-headless}
marker="$prefix/.brisel3-ready-$mode"
[ -f "$marker" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko install prompts; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64

rm -rf "$prefix"
mkdir -p "$prefix"
echo "wine-prefix: creating $prefix ($mode)"
"$wine64" wineboot -i </dev/null >/dev/null 2>&1
aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
"$wine64" reg add "$aedebug" /v Debugger /d false /f /reg:64 </dev/null >/dev/null 2>&1
"$wine64" reg add "$aedebug" /v Debugger /d false /f /reg:32 </dev/null >/dev/null 2>&1
if [ "$mode" = headless ]; then
  "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
else
  "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
fi
# The registry reaches disk only when the server exits.
wineserver -w
touch "$marker"
