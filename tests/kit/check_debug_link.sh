#!/usr/bin/env bash
# gdb finds the installed DLL's debug data through its debug link, in the file
# beside it wherever the two are copied; the DLL alone has none.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
gdb="$1" prefix="$2" work="$3"

source_line() {
    "$gdb" -batch -nx -ex "info line broadcastHalvexEventForSignout" "$1/$kit_dll_name" 2>&1
}

rm -rf "$work"
mkdir -p "$work/with-debug-file" "$work/alone"
cp "$prefix/bin/$kit_dll_name" "$prefix/bin/$kit_dll_name.debug" "$work/with-debug-file/"
cp "$prefix/bin/$kit_dll_name" "$work/alone/"

with="$(source_line "$work/with-debug-file")"
if [[ "$with" != *'of "'*'/EntryPoints.cpp" starts at address'* ]]; then
    printf 'gdb did not find the source line through the debug link:\n%s\n' "$with" >&2
    exit 1
fi
alone="$(source_line "$work/alone")"
if [[ "$alone" != *'No line number information'* ]]; then
    printf 'the DLL alone still carries line information:\n%s\n' "$alone" >&2
    exit 1
fi
printf 'with the debug file: %s\nalone: %s\n' "$with" "$alone"
