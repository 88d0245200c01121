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

# The kit's README as a Windows user opens it: CRLF at the end of every line
# (none bare), and the sections a host developer supports customers with.
kit_check_readme() {
    local readme="$1"
    local lines bare
    lines="$(wc -l <"$readme")"
    bare="$(grep -c $'[^\r]$\|^$' "$readme" || true)"
    if [ "$bare" != 0 ] || [ "$lines" = 0 ] || [ -n "$(tail -c 1 "$readme" | tr -d '\n')" ]; then
        echo "$readme: $bare of $lines lines do not end in CRLF" >&2
        return 1
    fi
    local heading
    for heading in Diagnosing "Linking with CMake"; do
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
