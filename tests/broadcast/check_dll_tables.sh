#!/usr/bin/env bash
# The product's export table holds exactly the two entry points by plain
# name, and it imports nothing but system DLLs and the messaging library.
set -euo pipefail
objdump="$1"
dll="$2"

dump="$("$objdump" -p "$dll")"
exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                on && /^\t\[/ {print $NF; next}
                on {on = 0}' <<<"$dump")"
expected=$'broadcastHalvexEvent\nbroadcastHalvexEventForSignout'
if [ "$exports" != "$expected" ]; then
    printf 'unexpected exports:\n%s\n' "$exports" >&2
    exit 1
fi

imports="$(sed -n 's/^\tDLL Name: //p' <<<"$dump")"
allowed=' halvexmessage5.dll kernel32.dll advapi32.dll user32.dll shell32.dll shlwapi.dll msvcrt.dll '
status=0
while read -r name; do
    lower="$(tr '[:upper:]' '[:lower:]' <<<"$name")"
    if [[ "$allowed" != *" $lower "* ]]; then
        echo "unexpected import: $name" >&2
        status=1
    fi
done <<<"$imports"
if ! grep -qx 'HalvexMessage5.dll' <<<"$imports"; then
    echo "HalvexMessage5.dll is not imported" >&2
    status=1
fi
[ $status -eq 0 ] && printf 'exports:\n%s\nimports:\n%s\n' "$exports" "$imports"
exit $status
