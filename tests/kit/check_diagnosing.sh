#!/usr/bin/env bash
# README.txt's "A DLL that will not load", as it happens under Wine, from the
# ZIPs alone in a folder outside the tree: a host built with the README's
# MinGW line and the development kit's host tool, each beside the DLL with
# the messaging library missing or 64-bit, and 64-bit hosts that import or
# load the 32-bit DLL. Each case's exit code and what Wine and the tool say.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
zips="$1" folder="$2" devkit_zip="$3" sources="$4" clang="$5" lld_link="$6" llvm_dlltool="$7" runner="$8"

work="$(mktemp -d "${TMPDIR:-/tmp}/halvex-kit-diagnosing.XXXXXX")"
trap 'rm -rf "$work"' EXIT
kit_unpack_both "$zips" "$folder" "$devkit_zip" "$work"
kit="$work/$folder"
readme="$kit/README.txt"

# The README's plain MinGW host.
mkdir -p "$work/host"
cp "$sources/HostChecks.c" "$sources/HostChecks.h" "$work/host/"
cp "$sources/readme_host.c" "$work/host/my_host.c"
line="$(kit_readme_commands "$readme" "A host of one source file, my_host.c")"
(cd "$work/host" && eval "${line//<kit>/$kit}")

# The 64-bit pieces, without any runtime: a library of that name, a host
# that imports the DLL through a 64-bit import library made from its .def,
# and one that loads it and exits with LoadLibrary's error.
ln -s "$clang" "$work/clang-cl"
mkdir -p "$work/x64"
(
    cd "$work/x64"
    printf 'LIBRARY KERNEL32.dll\nEXPORTS\n    ExitProcess\n    GetLastError\n    LoadLibraryA\n    GetStdHandle\n    WriteFile\n' \
        >kernel32.def
    "$llvm_dlltool" -m i386:x86-64 -d kernel32.def -l kernel32.lib
    "$llvm_dlltool" -m i386:x86-64 -d "$kit/lib/HalvexEventDispatcher.def" -l HalvexEventDispatcher.lib
    : >empty.c
    "$work/clang-cl" --target=x86_64-pc-windows-msvc /nologo /c /O1 /GS- -I"$kit/include" -I"$sources" \
        -- empty.c "$sources/msvc_host.c" "$sources/HostChecks.c" "$sources/load_library_host.c"
    "$lld_link" /nologo /dll /noentry /nodefaultlib /machine:x64 /out:HalvexMessage5.dll empty.obj
    "$lld_link" /nologo /subsystem:console /entry:hostEntry /nodefaultlib /out:importing_host.exe \
        msvc_host.obj HostChecks.obj HalvexEventDispatcher.lib kernel32.lib
    "$lld_link" /nologo /subsystem:console /entry:hostEntry /nodefaultlib /out:loading_host.exe \
        load_library_host.obj kernel32.lib
)

# The README's check of a library's bitness, on the stand-in and on the 64-bit one.
bitness_line="$(kit_readme_commands "$readme" "A library's bitness, with LLVM's objdump")"
for entry in "$kit/bin coff-i386" "$work/x64 coff-x86-64"; do
    read -r place format <<<"$entry"
    said="$(cd "$place" && eval "$bitness_line")"
    if [[ "$said" != *"file format $format"* ]]; then
        printf '%s in %s: not "%s":\n%s\n' "$bitness_line" "$place" "$format" "$said" >&2
        exit 1
    fi
done
echo "$bitness_line: coff-i386 for the stand-in, coff-x86-64 for a 64-bit library"

# case|files beside the program|program|WINEDEBUG|exit code|what stderr must hold ('' nothing)
cases=(
    "the library missing, Wine's default log|$kit/bin/$kit_dll_name|$work/host/my_host.exe|fixme-all|53|Library HalvexMessage5.dll (which is needed by"
    "the library missing, WINEDEBUG=-all|$kit/bin/$kit_dll_name|$work/host/my_host.exe|-all|53|"
    "a 64-bit library|$kit/bin/$kit_dll_name $work/x64/HalvexMessage5.dll|$work/host/my_host.exe|fixme-all|53|Loading library HalvexMessage5.dll (which is needed by"
    "the host tool, the library missing|$kit/bin/$kit_dll_name|$kit/bin/halvex-broadcast.exe|-all|3|HalvexMessage5.dll that it needs, is missing from"
    "the host tool, a 64-bit library|$kit/bin/$kit_dll_name $work/x64/HalvexMessage5.dll|$kit/bin/halvex-broadcast.exe|-all|3|HalvexMessage5.dll is of the wrong bitness (64-bit x64)"
    "a 64-bit host importing the DLL|$kit/bin/$kit_dll_name $kit/bin/HalvexMessage5.dll|$work/x64/importing_host.exe|-all|53|"
    "a 64-bit host's LoadLibrary|$kit/bin/$kit_dll_name $kit/bin/HalvexMessage5.dll|$work/x64/loading_host.exe|-all|193|"
)
number=0
for entry in "${cases[@]}"; do
    IFS='|' read -r what files program debug expected said <<<"$entry"
    number=$((number + 1))
    place="$work/case-$number"
    mkdir -p "$place"
    # shellcheck disable=SC2086 # the files are words
    cp $files "$program" "$place/"
    status=0
    (cd "$place" && WINEDEBUG="$debug" "$runner" "./$(basename "$program")" signin --status x) \
        >"$place/stdout" 2>"$place/stderr" || status=$?
    if [ "$status" != "$expected" ]; then
        echo "$what: exit code $status, not $expected as README.txt says" >&2
        cat "$place/stderr" >&2
        exit 1
    fi
    if [ -z "$said" ] && [ -s "$place/stderr" ]; then
        echo "$what: stderr is not empty:" >&2
        cat "$place/stderr" >&2
        exit 1
    fi
    if [ -n "$said" ] && ! grep -qF "$said" "$place/stderr"; then
        echo "$what: stderr does not say \"$said\":" >&2
        cat "$place/stderr" >&2
        exit 1
    fi
    echo "$what: exit code $status${said:+, \"$said\"}"
done
