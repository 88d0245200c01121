#!/usr/bin/env bash
# Hosts for the MSVC ABI, compiled by clang-cl and linked by lld-link (with
# its SafeSEH check) against the kit's HalvexEventDispatcher.lib, by hand and
# through find_package, then run against the installed DLL and the stand-in
# library. They have no C runtime: there is no MSVC runtime here, only the
# kernel32 calls they make, from an import library of our own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
cmake="$1" clang="$2" lld_link="$3" llvm_dlltool="$4" sources="$5" prefix="$6" standin_dll="$7" runner="$8" work="$9"

rm -rf "$work"
mkdir -p "$work/by-hand"
# clang takes its driver mode from its name: this is clang-cl.
ln -s "$clang" "$work/clang-cl"
clang_cl="$work/clang-cl"
kernel32="$work/kernel32.lib"
"$llvm_dlltool" -m i386 -k -d "$sources/kernel32-imports.def" -l "$kernel32"

(
    cd "$work/by-hand"
    # Paths go after --: clang-cl reads /work/... as an option.
    "$clang_cl" --target=i686-pc-windows-msvc /nologo /c /O1 /GS- /W4 /WX \
        -I"$prefix/include" -I"$sources" -- "$sources/HostChecks.c" "$sources/msvc_host.c"
    "$lld_link" /nologo /safeseh /subsystem:console /entry:hostEntry /nodefaultlib /out:kit_msvc_host.exe \
        HostChecks.obj msvc_host.obj "$prefix/lib/HalvexEventDispatcher.lib" "$kernel32"
)
kit_run_host "$runner" "$prefix" "$standin_dll" "$work/by-hand/kit_msvc_host.exe"

"$cmake" -S "$sources" -B "$work/package-host" -DCMAKE_TOOLCHAIN_FILE="$sources/toolchain-clang-cl.cmake" \
    -DKIT_CLANG_CL="$clang_cl" -DKIT_LLD_LINK="$lld_link" -DKIT_HOST_KERNEL32="$kernel32" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$work/package-host" >/dev/null
kit_run_host "$runner" "$prefix" "$standin_dll" "$work/package-host/kit_package_host.exe"
