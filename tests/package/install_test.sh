#!/usr/bin/env bash
# Installs a build tree into a scratch folder with cmake --install and checks the layout.
# Usage: install_test.sh BUILD_DIR x86|x64 OBJDUMP SOURCE_DIR
set -uo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$1" --prefix "$tmp/install" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
bash "$(dirname "$0")/check_package.sh" "$tmp/install" "$2" "$3" "$4"
