#!/usr/bin/env bash
# Runs a command with a small file system (1 MB, tmpfs) mounted in the Wine prefix's drive C:
#   run_on_small_disk.sh COMMAND [ARGS...]
# The command finds the folder's Windows path, ending in a backslash, in BRISEL3_SMALL_DISK.
# Mounting needs root, as the tests run.
set -euo pipefail
name="brisel3-small-disk.$$"
mountpoint="$WINEPREFIX/drive_c/$name"
mkdir -p "$mountpoint"
cleanup() {
  umount "$mountpoint" 2>/dev/null || true
  rmdir "$mountpoint" 2>/dev/null || true
}
trap cleanup EXIT
mount -t tmpfs -o size=1m tmpfs "$mountpoint"
BRISEL3_SMALL_DISK="C:\\$name\\" "$@"
