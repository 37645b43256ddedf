#!/usr/bin/env bash
# Each folder of src/ includes only itself and the folders below it:
#   shared  <-  log, automation, settings  <-  errorhandler  <-  com
# Prints, per folder, the folders its files include, and fails on any include outside that
# order (a folder above or beside), any include by a relative path, and any folder with C++
# files that has no place in the order. Usage: include_layers_test.sh [src folder]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}

declare -A allowed=(
    [shared]="shared"
    [log]="shared log"
    [automation]="shared automation"
    [settings]="shared settings"
    [errorhandler]="shared log automation settings errorhandler"
    [com]="shared log automation settings errorhandler com"
)

status=0
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    sources=$(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)
    [ -n "$sources" ] || continue
    if [ -z "${allowed[$folder]+set}" ]; then
        echo "FAIL $folder: a folder of C++ files outside the layer order"
        status=1
        continue
    fi
    used=""
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
        top=${target%%/*}
        used="$used $top"
        if [[ $target != */* || $top == . || $top == .. ]]; then
            echo "FAIL ${file#"$src"/}:$line: include without its folder: \"$target\""
            status=1
        elif [[ " ${allowed[$folder]} " != *" $top "* ]]; then
            echo "FAIL ${file#"$src"/}:$line: $folder may not include $top: \"$target\""
            status=1
        fi
    done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $sources || true)
    echo "$folder -> $(tr ' ' '\n' <<<"$used" | sed '/^$/d' | sort -u | tr '\n' ' ')"
done
exit $status
