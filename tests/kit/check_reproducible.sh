#!/usr/bin/env bash
# The commit checked out, cloned twice afresh (the clones share the object
# store, so that cloning costs nothing) and packed in each by scripts/package
# alone, one after the other: both ZIPs are the same bytes. Only what is
# committed is packed; exits 77 (skipped) outside a git checkout.
set -euo pipefail
source_tree="$1" work="$2" folder="$3" devkit_zip="$4"

if ! commit="$(git -C "$source_tree" rev-parse --verify -q HEAD)"; then
    echo "not a git checkout: nothing to clone"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
for clone in first second; do
    git clone -q --shared --no-checkout "$source_tree" "$work/$clone"
    git -C "$work/$clone" checkout -q --detach "$commit"
    # Other tests build beside this one: a share of the cores.
    (cd "$work/$clone" && HALVEX_JOBS=8 scripts/package >"$work/$clone.log" 2>&1) || {
        echo "scripts/package failed in the $clone clone:" >&2
        tail -n 30 "$work/$clone.log" >&2
        exit 1
    }
done
for zip in "$folder.zip" "$devkit_zip.zip"; do
    if ! cmp "$work/first/build/package/$zip" "$work/second/build/package/$zip"; then
        echo "$zip differs between two packings of $commit" >&2
        exit 1
    fi
    echo "$zip: the same bytes from two clones of $commit ($(sha256sum <"$work/first/build/package/$zip" | cut -c1-16)...)"
done
# The clones' build trees are large; what the test showed is above.
rm -rf "$work/first" "$work/second"
