#!/usr/bin/env bash
# The installed kit holds exactly the host kit's files; its DLL carries no
# debug data but a link to the file that does, and a version resource; the
# log reader carries none either; the README is CRLF throughout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
objdump="$1" prefix="$2" expected="$3"

kit_compare_listing "the installed kit" "$(kit_list_files "$prefix")" "$expected"

kit_check_readme "$prefix/README.txt"
kit_check_stripped "$objdump" "$prefix/bin/trelm-log.exe"
dll="$prefix/bin/$kit_dll_name"
kit_check_stripped "$objdump" "$dll"
link="$("$objdump" -s -j .gnu_debuglink "$dll" | sed -n 's/^ [0-9a-f]\{8\} .\{35\} *//p' | tr -d '\n')"
if [[ "$link" != "$kit_dll_name.debug."* ]]; then
    echo "$dll has no debug link to $kit_dll_name.debug (found '$link')" >&2
    exit 1
fi
if ! "$objdump" -h "$prefix/bin/$kit_dll_name.debug" | grep -q ' \.debug_info '; then
    echo "$kit_dll_name.debug holds no debug information" >&2
    exit 1
fi
# One resource, of type 16 (RT_VERSION).
if ! "$objdump" -p "$dll" | grep -q 'Entry: ID: 0x000010,'; then
    echo "$dll has no version resource" >&2
    exit 1
fi
echo "the installed kit holds exactly the host kit; its DLL is stripped, linked to its debug file and versioned; its reader is stripped; its README is CRLF"
