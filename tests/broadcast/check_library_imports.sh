#!/usr/bin/env bash
# What the product imports from the messaging library is exactly the list of
# members it uses, named as the library's ABI names them, and the library
# beside it (the stand-in) exports every one of them.
#   check_library_imports.sh <objdump> <product dll> <library dll> <expected imports file>
set -euo pipefail
objdump="$1"
dll="$2"
library="$3"
expected_file="$4"

imports="$("$objdump" -p "$dll" | awk '
    /^\tDLL Name: / {on = ($3 == "HalvexMessage5.dll"); next}
    on && /^\t[0-9a-f]+\t/ {print $NF}' | sort)"
expected="$(grep -v '^#' "$expected_file" | sed '/^$/d' | sort)"
status=0
if [ "$imports" != "$expected" ]; then
    echo "the DLL's imports from HalvexMessage5.dll differ from $(basename "$expected_file"):" >&2
    diff <(echo "$expected") <(echo "$imports") >&2 || true
    status=1
fi

exports="$("$objdump" -p "$library" | awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
                                           on && /^\t\[/ {print $NF; next}
                                           on {on = 0}')"
while read -r name; do
    if ! grep -qxF -- "$name" <<<"$exports"; then
        echo "$(basename "$library") does not export $name" >&2
        status=1
    fi
done <<<"$expected"
[ $status -eq 0 ] && printf 'imports from HalvexMessage5.dll, all exported by %s:\n%s\n' "$library" "$imports"
exit $status
