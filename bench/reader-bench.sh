#!/usr/bin/env bash
# The log reader against iconv on the same 100 MiB log, in the same run:
# each round runs iconv, then trelm-log --raw, --json and --html (native),
# then the Windows trelm-log.exe --raw under Wine, all with their output
# thrown away. Prints each one's median wall time over the rounds and its
# ratio to iconv's, --html's ratio to --json's, and the peak memory of --json
# and --html on a 10 MiB and the 100 MiB log (flat: the same for both sizes).
# Then a support case of three machines (three folders of a 34 MiB log each,
# their records interleaved in time) read as one merged timeline: the text,
# --raw and --json, each against iconv of the same three logs in the same
# rounds, and the peak memory of the text.
# Where chromium and puppeteer-core are installed, also how long the pages of
# a one-record log (the anchor), the 10 MiB and the 100 MiB log take to open.
# Usage: reader-bench.sh NATIVE_PROGRAM WINDOWS_PROGRAM WINE_RUNNER WORKDIR [ROUNDS]
set -euo pipefail

native="$1"
windows="$2"
runner="$3"
work="$4"
rounds="${5:-7}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mkdir -p "$work"
log="$work/Trelm.log"
[ -f "$log" ] || "$here/make-reader-log.sh" "$log" 100
echo "log: $(($(stat -c %s "$log") / 1048576)) MiB, $rounds rounds"

median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# Runs the commands of the array named $1 in turn, round after round, and
# adds each one's wall time (ms) to the array named $2.
time_rounds() {
    local -n to_run=$1 taken=$2
    local round i start end
    for ((round = 0; round <= rounds; round++)); do
        for i in "${!to_run[@]}"; do
            start=$(date +%s%N)
            ${to_run[$i]} >/dev/null
            end=$(date +%s%N)
            # The first round warms the page cache and Wine, and is not counted.
            [ "$round" -gt 0 ] && taken[$i]+="$(((end - start) / 1000000)) "
        done
    done
}
# Prints the median of each (names in the array named $1, times in $2) and
# its ratio to the first one's, the anchor.
print_medians() {
    local -n shown=$1 taken=$2
    local base i m
    base=$(echo "${taken[0]}" | median)
    printf '%-30s %8s %8s\n' "median wall time" "ms" "/ ${shown[0]}"
    for i in "${!shown[@]}"; do
        m=$(echo "${taken[$i]}" | median)
        printf '%-30s %8d %8.2f\n' "${shown[$i]}" "$m" "$(awk -v a="$m" -v b="$base" 'BEGIN { print a / b }')"
    done
}

times=()
names=(iconv "trelm-log --raw" "trelm-log --json" "trelm-log --html" "trelm-log.exe --raw (Wine)")
commands=(
    "iconv -f UTF-16 -t UTF-8 $log"
    "$native --raw $log"
    "$native --json $log"
    "$native --html - $log"
    "$runner $windows --raw $log"
)
time_rounds commands times
print_medians names times

# The case of three machines, merged by time.
case="$work/case"
for machine in 1 2 3; do
    mkdir -p "$case/PC-$machine"
    [ -f "$case/PC-$machine/Trelm.log" ] || "$here/make-reader-log.sh" "$case/PC-$machine/Trelm.log" 34 "$machine"
done
case_times=()
case_names=("iconv (3 logs)" "trelm-log (3 machines)" "trelm-log --raw (3 machines)" "trelm-log --json (3 machines)")
case_commands=(
    "iconv -f UTF-16 -t UTF-8 $case/PC-1/Trelm.log $case/PC-2/Trelm.log $case/PC-3/Trelm.log"
    "$native $case"
    "$native --raw $case"
    "$native --json $case"
)
time_rounds case_commands case_times
print_medians case_names case_times

json_ms=$(echo "${times[2]}" | median)
html_ms=$(echo "${times[3]}" | median)
printf '%-30s %8s %8.2f\n' "trelm-log --html / --json" "" "$(awk -v a="$html_ms" -v b="$json_ms" 'BEGIN { print a / b }')"

# Peak resident memory (KiB), from GNU time, where it is installed.
if [ -x /usr/bin/time ]; then
    small="$work/Trelm-10MiB.log"
    [ -f "$small" ] || "$here/make-reader-log.sh" "$small" 10
    peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
    printf '%-30s %10s %10s\n' "peak memory (KiB)" "10 MiB" "100 MiB"
    for form in --json "--html -"; do
        printf '%-30s %10s %10s\n' "trelm-log $form" "$(peak $native $form "$small")" "$(peak $native $form "$log")"
    done
    printf '%-30s %10s\n' "trelm-log (3 machines)" "$(peak $native "$case")"
else
    echo "peak memory: /usr/bin/time (Debian package time) is not installed"
fi

# Opening the pages in a browser.
if command -v node >/dev/null 2>&1; then
    small="$work/Trelm-10MiB.log"
    [ -f "$small" ] || "$here/make-reader-log.sh" "$small" 10
    one="$work/one-record/Trelm.log"
    mkdir -p "${one%/*}"
    { printf '\xff\xfe'; printf '12/22/26 08:00:00:003 | [INFO] | 4388 | QEL | halvexEventDispatcher |  |  |  | 4400 | Build Version - 10.0.0.362\r\n' |
        iconv -f UTF-8 -t UTF-16LE; } > "$one"
    "$native" --html "$work/one-record.html" "$one"
    "$native" --html "$work/10MiB.html" "$small"
    "$native" --html "$work/100MiB.html" "$log"
    NODE_PATH="${HALVEX_BROWSER_DEPS_DIR:-$here/../build-browser}/node_modules" \
        node "$here/reader-page-open.js" 5 "$work/one-record.html" "$work/10MiB.html" "$work/100MiB.html"
fi
