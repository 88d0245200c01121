#!/usr/bin/env bash
# The commit checked out, cloned twice afresh (the clones share the object
# store, so that cloning costs nothing) and packed in each by scripts/package
# alone, one after the other: both ZIPs are the same bytes, the PDB among
# them. The clones differ as two developers' machines do: paths of other
# lengths, each with a space (scripts/package must take it), another umask,
# time zone and locale. Only what is committed is packed; exits 77 (skipped)
# outside a git checkout.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
source_tree="$1" work="$2" folder="$3" devkit_zip="$4"

if ! commit="$(git -C "$source_tree" rev-parse --verify -q HEAD)"; then
    echo "not a git checkout: nothing to clone"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
# clone folder|umask|TZ|LC_ALL
clones=(
    "first clone|022|UTC|C.UTF-8"
    "the second, longer clone|077|Pacific/Chatham|C"
)
packed=()
for entry in "${clones[@]}"; do
    IFS='|' read -r clone mask zone locale <<<"$entry"
    git clone -q --shared --no-checkout "$source_tree" "$work/$clone"
    git -C "$work/$clone" checkout -q --detach "$commit"
    # Other tests build beside this one: a share of the cores.
    (cd "$work/$clone" && umask "$mask" && TZ="$zone" LC_ALL="$locale" HALVEX_JOBS=4 scripts/package \
        >"$work/$clone.log" 2>&1) || {
        echo "scripts/package failed in \"$work/$clone\":" >&2
        tail -n 30 "$work/$clone.log" >&2
        exit 1
    }
    packed+=("$work/$clone/build/package")
done
for zip in "$folder.zip" "$devkit_zip.zip"; do
    if ! cmp "${packed[0]}/$zip" "${packed[1]}/$zip"; then
        echo "$zip differs between two packings of $commit" >&2
        exit 1
    fi
    echo "$zip: the same bytes from two clones of $commit ($(sha256sum <"${packed[0]}/$zip" | cut -c1-16)...)"
done
pdb="$folder/bin/${kit_dll_name%.dll}.pdb"
pdb_sum="$(python3 -c 'import hashlib, sys, zipfile; print(hashlib.sha256(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])).hexdigest())' \
           "${packed[0]}/$folder.zip" "$pdb")"
echo "$(basename "$pdb") in both: ${pdb_sum:0:16}..."
# The clones' build trees are large; what the test showed is above.
rm -rf "${packed[@]%/build/package}"
