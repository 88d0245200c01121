#!/usr/bin/env bash
# Installs into a fresh folder as a host developer does,
# `cmake --install build --prefix DIR`, or only the component named; with a
# list of files, the folder must then hold exactly those.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
cmake="$1" build="$2" prefix="$3" component="${4:-}" expected="${5:-}"
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" ${component:+--component "$component"}
if [ -n "$expected" ]; then
    kit_compare_listing "$prefix" "$(kit_list_files "$prefix")" "$expected"
    echo "$prefix holds exactly the files of $(basename "$expected")"
fi
