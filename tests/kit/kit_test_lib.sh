# Helpers of the host kit tests; sourced, not run.

kit_dll_name=HalvexEventDispatcher.dll

# Every file below a folder, relative to it, sorted.
kit_list_files() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# Compares a sorted listing with the expected one; names what differs.
kit_compare_listing() {
    local what="$1" actual="$2" expected_file="$3"
    local expected
    expected="$(LC_ALL=C sort "$expected_file")"
    if [ "$actual" != "$expected" ]; then
        echo "$what does not hold exactly the host kit:" >&2
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        return 1
    fi
}

# Runs a host the way a host developer ships it: the program, the kit's DLL
# and the messaging library side by side in one folder.
kit_run_host() {
    local runner="$1" prefix="$2" standin_dll="$3" host="$4"
    local folder
    folder="$(dirname "$host")/run-$(basename "$host" .exe)"
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$host" "$prefix/bin/$kit_dll_name" "$standin_dll" "$folder/"
    echo "== $(basename "$host")"
    if [ -n "$runner" ]; then
        "$runner" "$folder/$(basename "$host")"
    else
        "$folder/$(basename "$host")"
    fi
}

# A kit's README as a Windows user opens it: CRLF at the end of every line
# (none bare), and the sections named (by default those a host developer
# supports customers with).
kit_check_readme() {
    local readme="$1"
    shift
    local headings=("$@")
    [ ${#headings[@]} -ne 0 ] || headings=(Diagnosing "Linking with CMake")
    local lines bare
    lines="$(wc -l <"$readme")"
    bare="$(grep -c $'[^\r]$\|^$' "$readme" || true)"
    if [ "$bare" != 0 ] || [ "$lines" = 0 ] || [ -n "$(tail -c 1 "$readme" | tr -d '\n')" ]; then
        echo "$readme: $bare of $lines lines do not end in CRLF" >&2
        return 1
    fi
    local heading
    for heading in "${headings[@]}"; do
        if ! grep -q "^$heading" "$readme"; then
            echo "$readme has no section \"$heading\"" >&2
            return 1
        fi
    done
}

# A program without debug sections (its data would be most of its size).
kit_check_stripped() {
    local objdump="$1" program="$2"
    if "$objdump" -h "$program" | grep -q ' \.debug_'; then
        echo "$program still carries debug sections" >&2
        return 1
    fi
}

# The commands a README gives after the line that holds `lead_in`: the first
# run of lines indented by exactly two blanks after it, up to the next line
# that is not; one command a line, without the indent and the CR.
kit_readme_commands() {
    local readme="$1" lead_in="$2"
    local commands
    commands="$(tr -d '\r' <"$readme" | awk -v lead="$lead_in" '
        !found { if (index($0, lead)) found = 1; next }
        started && $0 == "" { exit }
        /^  [^ ]/ { started = 1; sub(/^  /, ""); print; next }
        !started { next }
        { exit }')"
    if [ -z "$commands" ]; then
        echo "$readme gives no commands after \"$lead_in\"" >&2
        return 1
    fi
    printf '%s\n' "$commands"
}

# The ZIPs' entries below their top folder, sorted, with the top folder checked.
kit_zip_listing() {
    local zip="$1" folder="$2"
    local listing
    listing="$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip" |
               LC_ALL=C sort)"
    if grep -v "^$folder/" <<<"$listing" >&2; then
        echo "$zip has entries outside the top folder $folder/" >&2
        return 1
    fi
    sed "s|^$folder/||" <<<"$listing"
}

# The files and folders a README's list names (after the line that holds
# `lead_in`, up to the first empty line past the list: the first word of each
# line indented by two blanks, with forward slashes; deeper lines go on the
# line before), each checked against a kit's files: every file is named or
# lies in a named folder, and every name is there.
kit_check_readme_list() {
    local readme="$1" lead_in="$2" top="$3"
    local names name file missing=0
    names="$(tr -d '\r' <"$readme" | awk -v lead="$lead_in" '
        !found { if (index($0, lead)) found = 1; next }
        started && $0 == "" { exit }
        /^  [^ ]/ { started = 1; print $1 }' | tr '\\' /)"
    [ -n "$names" ] || { echo "$readme lists no files after \"$lead_in\"" >&2; return 1; }
    while IFS= read -r file; do
        local named=0
        while IFS= read -r name; do
            if [ "$file" = "$name" ] || { [[ "$name" == */ ]] && [[ "$file" == "$name"* ]]; }; then
                named=1
            fi
        done <<<"$names"
        if [ "$named" = 0 ]; then
            echo "$readme does not name $file in its list of files" >&2
            missing=1
        fi
    done < <(kit_list_files "$top")
    while IFS= read -r name; do
        if [ ! -e "$top/$name" ]; then
            echo "$readme names $name, which the kit does not hold" >&2
            missing=1
        fi
    done <<<"$names"
    return "$missing"
}

# Both ZIPs unpacked into one folder, as their READMEs say:
#   kit_unpack_both ZIP_FOLDER KIT_FOLDER DEVKIT_ZIP INTO
kit_unpack_both() {
    local zips="$1" folder="$2" devkit_zip="$3" into="$4" zip
    mkdir -p "$into"
    for zip in "$folder.zip" "$devkit_zip.zip"; do
        (cd "$into" && python3 -m zipfile -e "$zips/$zip" .)
    done
}
