#!/usr/bin/env bash
# The messaging port, as compiled in the MSVC ABI, needs nothing but the
# library: every symbol it leaves open is one of the library's names (through
# its import table) or the frame handler of __try/__except, and it carries no
# SafeSEH table for GNU ld to misplace.
#   check_port_object.sh <nm> <objdump> <port object> <expected imports file>
set -euo pipefail
nm="$1"
objdump="$2"
object="$3"
expected_file="$4"

# Read first, so that a tool's failure fails the check.
symbols="$("$nm" "$object")"
sections="$("$objdump" -h "$object")"
allowed="$(grep -v '^#' "$expected_file" | sed '/^$/d; s/^/__imp_/')"$'\n__except_handler3'
status=0
while read -r symbol; do
    [ -z "$symbol" ] && continue
    if ! grep -qxF -- "$symbol" <<<"$allowed"; then
        echo "the port needs $symbol, which is not the library's" >&2
        status=1
    fi
done < <(awk '$1 == "U" {print $2}' <<<"$symbols")
if grep -q '\.sxdata' <<<"$sections"; then
    echo "the port object still has a .sxdata section" >&2
    status=1
fi
[ $status -eq 0 ] && echo "$(basename "$object") needs only the library and the frame handler"
exit $status
