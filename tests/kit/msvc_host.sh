#!/usr/bin/env bash
# A host for the MSVC ABI, compiled by clang-cl and linked by lld-link (with
# its SafeSEH check) against the kit's HalvexEventDispatcher.lib, then run
# against the installed DLL and the stand-in library. It has no C runtime:
# there is no MSVC runtime here, only the kernel32 calls it makes, from an
# import library of our own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
clang="$1" lld_link="$2" llvm_dlltool="$3" sources="$4" prefix="$5" standin_dll="$6" runner="$7" work="$8"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
"$llvm_dlltool" -m i386 -k -d "$sources/kernel32-imports.def" -l kernel32.lib
# Paths go after --: clang-cl reads /work/... as an option.
"$clang" --driver-mode=cl --target=i686-pc-windows-msvc /nologo /c /O1 /GS- /W4 /WX \
    -I"$prefix/include" -I"$sources" -- "$sources/HostChecks.c" "$sources/msvc_host.c"
"$lld_link" /nologo /safeseh /subsystem:console /entry:hostEntry /nodefaultlib /out:kit_msvc_host.exe \
    HostChecks.obj msvc_host.obj "$prefix/lib/HalvexEventDispatcher.lib" kernel32.lib
kit_run_host "$runner" "$prefix" "$standin_dll" "$work/kit_msvc_host.exe"
