#!/usr/bin/env bash
# MinGW hosts built against the installed kit, in the three ways the kit's
# README gives, and run against the installed DLL and the stand-in library.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
cmake="$1" toolchain="$2" cc="$3" sources="$4" prefix="$5" standin_dll="$6" runner="$7" work="$8"

rm -rf "$work"
mkdir -p "$work"

# find_package, configured as the kit's README says for a MinGW toolchain
# (whose packages are looked for only below its find roots).
package_dir="$(grep -o -- '-DHalvexEventDispatcher_DIR=<kit>[^ ]*' "$prefix/README.txt" | tr -d '\r')"
if [ -z "$package_dir" ]; then
    echo "the kit's README gives no -DHalvexEventDispatcher_DIR=<kit>/... for MinGW" >&2
    exit 1
fi
"$cmake" -S "$sources" -B "$work/package-host" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    "${package_dir/<kit>/$prefix}" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$work/package-host" >/dev/null
kit_run_host "$runner" "$prefix" "$standin_dll" "$work/package-host/kit_package_host.exe"

# By hand, a static host: -static hides the import library from -l unless
# -Wl,-Bdynamic comes first; its full path needs no switch.
plain_hosts=(
    "kit_bdynamic_host -L$prefix/lib -Wl,-Bdynamic -lHalvexEventDispatcher"
    "kit_full_path_host $prefix/lib/libHalvexEventDispatcher.dll.a"
)
for entry in "${plain_hosts[@]}"; do
    read -r name link <<<"$entry"
    # shellcheck disable=SC2086 # the link arguments are words
    "$cc" -static -Wall -Wextra -Werror -I"$prefix/include" -I"$sources" -o "$work/$name.exe" \
        "$sources/mingw_host.c" "$sources/HostChecks.c" $link
    kit_run_host "$runner" "$prefix" "$standin_dll" "$work/$name.exe"
done
