#!/usr/bin/env bash
# The release ZIP, made as the README says, holds exactly the host kit under
# one top folder named like the archive, its README with Windows line ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
cpack="$1" cmake="$2" build="$3" out="$4" package_name="$5" expected="$6"

rm -rf "$out"
mkdir -p "$out"
"$cpack" --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
zip="$out/$package_name.zip"
if [ ! -f "$zip" ]; then
    echo "no $package_name.zip in $out:" >&2
    ls "$out" >&2
    exit 1
fi
listing="$(cd "$out" && "$cmake" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)"
if grep -v "^$package_name/" <<<"$listing" >&2; then
    echo "entries outside the top folder $package_name/" >&2
    exit 1
fi
kit_compare_listing "$package_name.zip" "$(sed "s|^$package_name/||" <<<"$listing")" "$expected"
(cd "$out" && "$cmake" -E tar xf "$zip" "$package_name/README.txt")
kit_check_readme "$out/$package_name/README.txt"
echo "$package_name.zip holds exactly the host kit, and its README is CRLF throughout"
