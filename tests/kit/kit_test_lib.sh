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
