# Helpers of the README's commands, sourced by them: one line per step as it
# goes, with the time it took, and builds that show how far they are rather
# than the compiler's every line. Needs $step_tag (the command's name) and
# $root; $step_logs may name the folder of the steps' logs.

# Build jobs: every core unless HALVEX_JOBS says otherwise.
halvex_jobs="${HALVEX_JOBS:-$(nproc)}"
# What a build or set-up step printed goes here; shown when it fails.
step_logs="${step_logs:-$root/build/logs}"

step_started=0

# "[demo] making the Wine prefix ..." without its line end: step_done ends it.
step() {
    printf '[%s] %s ... ' "$step_tag" "$*"
    step_started=$SECONDS
}

# Ends the step's line with what came of it and how long it took.
step_done() {
    printf '%s (%d s)\n' "${1:-done}" $((SECONDS - step_started))
}

# A line of its own, for a step whose output follows it.
step_line() {
    printf '[%s] %s\n' "$step_tag" "$*"
}

# Runs a set-up command with its output in a log; on failure shows the log's
# end and stops.
step_quietly() {
    local name="$1"
    shift
    mkdir -p "$step_logs"
    local log="$step_logs/$step_tag-$name.log"
    if ! "$@" >"$log" 2>&1; then
        printf 'failed\n' >&2
        tail -n 30 "$log" >&2
        printf '[%s] the whole output: %s\n' "$step_tag" "$log" >&2
        exit 1
    fi
}

# Configures and builds, printing the build's progress on the step's line
# (every 10 %); the compiler's output goes to a log, shown when it fails.
#   step_build NAME BUILD_DIR CONFIGURE_ARG... -- TARGET...
# takes each configure argument as it is given (paths with spaces too); the
# older form, step_build NAME BUILD_DIR "CONFIGURE ARGS..." TARGET..., splits
# its one string of arguments at blanks.
step_build() {
    local name="$1" dir="$2"
    shift 2
    local configure=()
    if [[ " $* " == *" -- "* ]]; then
        while [ "$1" != -- ]; do
            configure+=("$1")
            shift
        done
        shift
    else
        # shellcheck disable=SC2206 # the older form's arguments are words
        configure=($1)
        shift
    fi
    mkdir -p "$step_logs"
    local log="$step_logs/$step_tag-$name.log"
    if ! cmake -S "$root" -B "$dir" "${configure[@]}" >"$log" 2>&1; then
        printf 'configuring failed\n' >&2
        tail -n 30 "$log" >&2
        printf '[%s] the whole output: %s\n' "$step_tag" "$log" >&2
        exit 1
    fi
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    local shown=-1 line percent status
    set +e
    cmake --build "$dir" --parallel "$halvex_jobs" "${targets[@]}" 2>&1 | tee -a "$log" |
        while IFS= read -r line; do
            if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then
                percent=$((BASH_REMATCH[1] / 10 * 10))
                if [ "$percent" -gt "$shown" ]; then
                    printf '%d%% ' "$percent"
                    shown=$percent
                fi
            fi
        done
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ]; then
        printf 'failed\n' >&2
        grep -E -m 20 'error|Error' "$log" >&2 || tail -n 30 "$log" >&2
        printf '[%s] the whole output: %s\n' "$step_tag" "$log" >&2
        exit 1
    fi
}
