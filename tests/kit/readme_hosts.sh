#!/usr/bin/env bash
# Both ZIPs unpacked into a fresh folder outside the tree, as their READMEs
# say; a C host built with the kit's CMake package, by hand with MinGW (also
# -static), with clang-cl and lld-link by hand and through CMake, and the
# kit's sample hosts in C and C++; each run under Wine against the
# development kit's stand-ins from the kit's folders alone, and the log read
# with the kit's trelm-log.exe. Every command is taken from the READMEs'
# text: only the placeholders (<kit>, <msvc>, the host's name) are filled in.
# Also what the -static line links, that the C++ host needs no runtime DLL,
# and that the broker's line run in the wrong folder fails at once.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
zips="$1" folder="$2" devkit_zip="$3" sources="$4" llvm_dlltool="$5" runner="$6" wineprefix="$7" objdump="$8"

work="$(mktemp -d "${TMPDIR:-/tmp}/halvex-kit-readmes.XXXXXX")"
trap 'rm -rf "$work"' EXIT
kit_unpack_both "$zips" "$folder" "$devkit_zip" "$work/unpacked"
kit="$work/unpacked/$folder"
readme="$kit/README.txt"
devkit_readme="$kit/README-devkit.txt"

# The READMEs' `wine` is the build's runner, which starts the prefix's server
# apart from this test's output; winepath finds the same prefix.
mkdir -p "$work/path"
# The runner calls wine itself: with the PATH it was given.
printf '#!/bin/sh\nPATH="%s" exec "%s" "$@"\n' "$PATH" "$runner" >"$work/path/wine"
chmod +x "$work/path/wine"
export PATH="$work/path:$PATH" WINEPREFIX="${WINEPREFIX:-$wineprefix}" WINEDEBUG=-all

# Runs README lines in `folder`, with `<kit>` and `<msvc>` filled in.
# Each README line run is noted, without its placeholders filled in, for the
# check at the end that every line was.
lines_run="$work/lines-run.txt"
: >"$lines_run"
note_lines_run() {
    printf '%s\n' "$1" >>"$lines_run"
}
run_readme_lines() {
    local folder="$1" lines="$2" line
    note_lines_run "$lines"
    while IFS= read -r line; do
        line="${line//<kit>/$kit}"
        line="${line//<msvc>/$work/msvc}"
        echo "+ $line"
        (cd "$folder" && eval "$line")
    done <<<"$lines"
}

# A host folder: the one-file host of the README, or the CMake project.
host_folder() {
    mkdir -p "$work/$1"
    cp "$sources/HostChecks.c" "$sources/HostChecks.h" "$work/$1/"
    cp "$sources/readme_host.c" "$work/$1/my_host.c"
    echo "$work/$1"
}

hosts=()

# CMake and MinGW, with the kit's toolchain file.
mkdir -p "$work/cmake-host"
cp "$sources"/CMakeLists.txt "$sources"/*.c "$sources"/*.h "$work/cmake-host/"
run_readme_lines "$work/cmake-host" "$(kit_readme_commands "$readme" "Configuring with the MinGW cross compiler on Linux")"
hosts+=("$work/cmake-host/build/kit_package_host.exe")

# MinGW by hand: the plain line and the -static one, each in a folder of its own.
mingw_lines="$(kit_readme_commands "$readme" "A host of one source file, my_host.c")"
static_lines="$(kit_readme_commands "$readme" "Linked with -static")"
run_readme_lines "$(host_folder mingw-host)" "$mingw_lines"
hosts+=("$work/mingw-host/my_host.exe")
run_readme_lines "$(host_folder mingw-static-host)" "$static_lines"
hosts+=("$work/mingw-static-host/my_host.exe")
# What the README says of -static: ld takes the MSVC import library.
run_readme_lines "$work/mingw-static-host" "$static_lines -Wl,--trace" >"$work/static-trace.txt"
if ! grep -q "lib/HalvexEventDispatcher.lib" "$work/static-trace.txt"; then
    echo "under -static, ld did not take lib/HalvexEventDispatcher.lib:" >&2
    cat "$work/static-trace.txt" >&2
    exit 1
fi

# The sample hosts in C and C++, with the kit's toolchain file. The C++ one
# imports no DLL of the compiler's runtime: it starts from the kit's folders
# alone.
mkdir -p "$work/sample-host"
run_readme_lines "$work/sample-host" "$(kit_readme_commands "$readme" "With the MinGW cross compiler on Linux, in a folder")"
for sample in sample_host_c sample_host_cpp; do
    hosts+=("$work/sample-host/build-sample/$sample.exe")
done
runtime_dlls="$("$objdump" -p "$work/sample-host/build-sample/sample_host_cpp.exe" |
                grep -iE 'DLL Name: (libstdc|libgcc|libwinpthread)' || true)"
if [ -n "$runtime_dlls" ]; then
    printf 'the C++ sample host needs runtime DLLs that no kit holds:\n%s\n' "$runtime_dlls" >&2
    exit 1
fi

# clang-cl and lld-link, with a stand-in of the MSVC runtime and SDK in the
# layout /winsysroot expects: the start-up and /GS parts (also under the
# names /MD links), kernel32, and empty libraries for the rest of what CMake
# names by default.
msvc_tools="$work/msvc/VC/Tools/MSVC/14.0.0"
sdk_libraries="$work/msvc/Windows Kits/10/Lib/10.0.10000.0"
sdk_headers="$work/msvc/Windows Kits/10/Include/10.0.10000.0"
mkdir -p "$msvc_tools/include" "$msvc_tools/lib/x86" "$sdk_libraries/um/x86" "$sdk_libraries/ucrt/x86" \
    "$sdk_headers/ucrt" "$sdk_headers/um" "$sdk_headers/shared" "$work/msvc-runtime"
"$llvm_dlltool" -m i386 -k -d "$sources/kernel32-imports.def" -l "$sdk_libraries/um/x86/kernel32.lib"
(
    cd "$work/msvc-runtime"
    : >empty.c
    clang-cl-14 --target=i686-pc-windows-msvc /nologo /c /Zl /GS- /O1 -- "$sources/msvc_runtime.c" empty.c
    llvm-lib-14 /nologo "/out:$msvc_tools/lib/x86/libcmt.lib" msvc_runtime.obj
    llvm-lib-14 /nologo "/out:$msvc_tools/lib/x86/oldnames.lib" empty.obj
    for library in msvcrt msvcrtd libcmtd; do
        cp "$msvc_tools/lib/x86/libcmt.lib" "$msvc_tools/lib/x86/$library.lib"
    done
    for library in user32 gdi32 winspool shell32 ole32 oleaut32 uuid comdlg32 advapi32; do
        llvm-lib-14 /nologo "/out:$sdk_libraries/um/x86/$library.lib" empty.obj
    done
)
run_readme_lines "$(host_folder clang-cl-host)" "$(kit_readme_commands "$readme" "With all four, for my_host.c")"
hosts+=("$work/clang-cl-host/my_host.exe")
# CMake with clang-cl: a project of my_host.c and the README's lines for a
# CMakeLists.txt.
cmake_lines="$(kit_readme_commands "$readme" "In your CMakeLists.txt:")"
note_lines_run "$cmake_lines"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(my_host LANGUAGES C)\nadd_executable(my_host my_host.c)\n%s\n' \
    "$cmake_lines" >"$(host_folder clang-cl-cmake-host)/CMakeLists.txt"
run_readme_lines "$work/clang-cl-cmake-host" "$(kit_readme_commands "$readme" "name <msvc> by HALVEX_WINSYSROOT")"
hosts+=("$work/clang-cl-cmake-host/build/my_host.exe")

# Checking a machine's library as the README says, on the stand-in: each
# listing names every name the DLL imports. The text in parentheses after a
# line says where its output is.
imports="$(kit_readme_commands "$readme" "It imports exactly these names from it:")"
while IFS= read -r line; do
    command="$(sed -E 's/ {3,}\(.*$//' <<<"$line")"
    [[ "$command" != dumpbin* ]] || continue
    listing="$(cd "$kit/bin" && eval "$command")"
    while IFS= read -r name; do
        if ! grep -qF -- "$name" <<<"$listing"; then
            echo "$command does not list $name for the stand-in" >&2
            exit 1
        fi
    done <<<"$imports"
    note_lines_run "$command"
    echo "+ $command: every name the DLL imports"
done <<<"$(kit_readme_commands "$readme" "list its exports and look for every name above")"
bitness_line="$(kit_readme_commands "$readme" "A library's bitness, with LLVM's objdump")"
if [[ "$(cd "$kit/bin" && eval "$bitness_line")" != *"file format coff-i386"* ]]; then
    echo "$bitness_line does not say coff-i386 for the stand-in" >&2
    exit 1
fi
note_lines_run "$bitness_line"

# Checking the kit, as its README says.
run_readme_lines "$kit" "$(kit_readme_commands "$readme" "SHA256SUMS holds the SHA-256 of every file")"

# The development kit's three commands for each host, the log read, the
# clean-up: one script, so that the broker is its job %1.
wine_lines="$(kit_readme_commands "$devkit_readme" "Under Wine on Linux")"
note_lines_run "$wine_lines"
set_up="$(head -n 2 <<<"$wine_lines")"
run_host="$(tail -n +3 <<<"$wine_lines")"
if [ "$(wc -l <<<"$run_host")" != 1 ] || [[ "$run_host" != *my_host.exe* ]]; then
    echo "the development kit's README does not end its three commands with one that runs my_host.exe" >&2
    exit 1
fi
script="$set_up"$'\n'
for host in "${hosts[@]}"; do
    script+="${run_host//my_host.exe/$host}"$'\n'
done
for lead_in in "read it with the host kit's reader" "shows whether the request was accepted" \
    "has no broker installed as before"; do
    lines="$(kit_readme_commands "$devkit_readme" "$lead_in")"
    note_lines_run "$lines"
    script+="$lines"$'\n'
done
cleanup() {
    "$runner" reg delete 'HKLM\SOFTWARE\Ormik\Halvex\5.0' /v OrmikIPCBroker /f /reg:64 >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
printf '%s' "$script" >"$work/devkit-commands.sh"
commands_status=0
(cd "$kit" && bash -euo pipefail "$work/devkit-commands.sh") >"$work/devkit-run.txt" 2>&1 || commands_status=$?
# The commands' output without the log's records as trelm-log shows them
# (the prefix's log holds those of every test).
record='^[0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9:]* '
grep -v "$record" "$work/devkit-run.txt" || true
if [ "$commands_status" != 0 ]; then
    echo "the development kit's commands failed (exit code $commands_status)" >&2
    exit 1
fi
# Run in the folder the ZIPs were unpacked into, the broker's line finds no
# broker there and says so at once (1), rather than waiting its 60 s (124).
wrong_folder_status=0
(cd "$work/unpacked" && bash -c "$(sed -n 2p <<<"$set_up")") >"$work/wrong-folder.txt" 2>&1 || wrong_folder_status=$?
if [ "$wrong_folder_status" != 1 ]; then
    echo "the broker's line in the folder above the kit's exited with $wrong_folder_status, not 1:" >&2
    cat "$work/wrong-folder.txt" >&2
    exit 1
fi
echo "the broker's line in the folder above the kit's: exit code 1 at once"

# Each host's sign-in and sign-out reached the broker, and the host tool's
# sign-in; trelm-log.exe showed each host's banner.
expected_messages=("available $((${#hosts[@]} + 1))" "offline ${#hosts[@]}")
for entry in "${expected_messages[@]}"; do
    read -r status expected <<<"$entry"
    count="$(grep -c "\"payload\":.*<Status>$status</Status>" "$work/devkit-run.txt" || true)"
    if [ "$count" != "$expected" ]; then
        echo "the broker printed $count messages with status $status, not $expected" >&2
        exit 1
    fi
done
banners="$(grep -c "${record}INFO .*Build Version - " "$work/devkit-run.txt" || true)"
if [ "$banners" -lt "${#hosts[@]}" ]; then
    echo "trelm-log.exe showed $banners banners, fewer than the ${#hosts[@]} hosts' calls wrote" >&2
    exit 1
fi
echo "${#hosts[@]} hosts built as the README says ran against the development kit's stand-ins; trelm-log.exe read $banners banners"

# The reader's lines, for a command prompt on Windows, under Wine: with the
# README's case folder made (a copy of the prefix's log) and -f stopped
# after a few seconds. Each exits with 0.
cases_folder="$WINEPREFIX/drive_c/cases/4711"
mkdir -p "$cases_folder"
cp "$WINEPREFIX"/drive_c/users/*/Temp/Trelm.log "$cases_folder/"
reader_lines="$(tr -d '\r' <"$readme" | awk '
    /^Reading the log with trelm-log.exe/ { found = 1 }
    found && /^  trelm-log\.exe/ { sub(/^  /, ""); sub(/   +.*$/, ""); print }
    found && /^Checking a kit/ { exit }')"
note_lines_run "$reader_lines"
while IFS= read -r line; do
    reader_status=0
    (cd "$kit" && eval "timeout 5 wine bin/${line//\\/\\\\}") >"$work/reader.txt" 2>&1 || reader_status=$?
    if [ "$reader_status" != 0 ] && ! { [[ "$line" == *" -f" ]] && [ "$reader_status" = 124 ]; }; then
        echo "$line exited with $reader_status:" >&2
        tail -n 5 "$work/reader.txt" >&2
        exit 1
    fi
    echo "+ $line: exit code $reader_status"
done <<<"$reader_lines"
rm -rf "$WINEPREFIX/drive_c/cases" "$kit/case.html"

# Every command line of both READMEs was run above, but those for Windows
# (or Visual Studio) alone, which are named here.
windows_only=(
    'cmake -S . -B build -G "Visual Studio'
    'cmake --build build --config Release'
    'cl /I<kit>'
    'dumpbin '
    'reg add '
    'reg delete '
    'start "OrmikIPCBroker"'
    'set "PATH='
)
not_run=0
while IFS= read -r line; do
    grep -qxF -- "$line" "$lines_run" && continue
    for prefix in "${windows_only[@]}"; do
        [[ "$line" == "$prefix"* ]] && continue 2
    done
    echo "a README line the test does not run: $line" >&2
    not_run=1
done < <(for file in "$readme" "$devkit_readme"; do
    tr -d '\r' <"$file" | awk '/^  (cmake |i686-w64-mingw32-|clang-cl|cl |dumpbin|llvm-objdump|sha256sum|trelm-log\.exe|wine |WINEPATH=|rm |kill |reg |start |set |find_package|target_link_libraries)/ {
        sub(/^  /, ""); sub(/   +.*$/, ""); print }'
done)
[ "$not_run" = 0 ] || exit 1
echo "every command line of README.txt and README-devkit.txt ran, but the ${#windows_only[@]} kinds for Windows alone"
