#!/usr/bin/env bash
# The host kit's PDB as a Windows debugger meets it, from the ZIP alone in a
# folder outside the tree: the DLL's debug directory names it by file name
# only, its GUID and age are those of the DLL's RSDS record, and an address in
# each export looks up to the export's name through it (and through nothing
# else: the DLL alone gives no name). No path of the build machine is in it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
zip="$1" folder="$2" objdump="$3" pdbutil="$4" symbolizer="$5"
shift 5
build_paths=("$@")

work="$(mktemp -d "${TMPDIR:-/tmp}/halvex-kit-symbols.XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$work" && python3 -m zipfile -e "$zip" .)
bin="$work/$folder/bin"
dll="$bin/$kit_dll_name"
pdb="$bin/${kit_dll_name%.dll}.pdb"

headers="$("$objdump" -p "$dll")"
# "(format RSDS signature <GUID> age <N> pdb <name>)"
record="$(grep -m 1 'format RSDS' <<<"$headers" || true)"
if [[ ! "$record" =~ signature\ ([0-9a-f]{32})\ age\ ([0-9]+)\ pdb\ (.*)\)$ ]]; then
    echo "$kit_dll_name has no RSDS record in its debug directory: '$record'" >&2
    exit 1
fi
guid="${BASH_REMATCH[1]}" age="${BASH_REMATCH[2]}" named="${BASH_REMATCH[3]}"
if [ "$named" != "$(basename "$pdb")" ]; then
    echo "$kit_dll_name names its PDB '$named', not by its file name $(basename "$pdb") alone" >&2
    exit 1
fi
summary="$("$pdbutil" dump -summary "$pdb")"
pdb_guid="$(sed -n 's/^ *GUID: {\(.*\)}$/\1/p' <<<"$summary" | tr -d - | tr 'A-F' 'a-f')"
pdb_age="$(sed -n 's/^ *Age: //p' <<<"$summary")"
if [ "$pdb_guid" != "$guid" ] || [ "$pdb_age" != "$age" ]; then
    echo "the PDB is {$pdb_guid} age $pdb_age, the DLL asks for {$guid} age $age" >&2
    exit 1
fi
echo "$kit_dll_name names $named, GUID $guid age $age; the PDB has the same"

# Each export's address (its RVA from the export table, and one a few bytes
# into it, as a return address in a stack would be) looks up to its name.
mkdir -p "$work/alone"
cp "$dll" "$work/alone/"
exports="$(awk '
    /^Export Address Table -- / { table = 1; next }
    table && /Export RVA/ { rva[n++] = $(NF - 2); next }
    table && /^\[Ordinal\/Name Pointer\] Table/ { names = 1; table = 0; next }
    names && /^\t\[ *[0-9]+\] / { print rva[i++], $NF; next }
    names && !/^\t/ { names = 0 }' <<<"$headers")"
[ -n "$exports" ] || { echo "no exports found in $kit_dll_name" >&2; exit 1; }
while read -r rva name; do
    for offset in 0 8; do
        address="$(printf '0x%x' $((0x$rva + offset)))"
        found="$(cd "$bin" && "$symbolizer" --obj="$kit_dll_name" --relative-address "$address")"
        found="${found%%$'\n'*}"
        if [ "$found" != "$name" ]; then
            echo "RVA $address of $name looks up to '$found'" >&2
            exit 1
        fi
        alone="$(cd "$work/alone" && "$symbolizer" --obj="$kit_dll_name" --relative-address "$address" 2>/dev/null ||
                 true)"
        alone="${alone%%$'\n'*}"
        if [ "$alone" = "$name" ]; then
            echo "RVA $address of $name looks up to its name without the PDB: the PDB was not what the test read" >&2
            exit 1
        fi
    done
    echo "RVA 0x$rva and 8 bytes into it: $found (without the PDB: '${alone:-nothing}')"
done <<<"$exports"

for path in "${build_paths[@]}"; do
    if grep -qaF "$path" "$pdb"; then
        echo "the PDB holds the build machine's path $path" >&2
        exit 1
    fi
done
echo "the PDB holds no path of the build (${build_paths[*]})"
