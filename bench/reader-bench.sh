#!/usr/bin/env bash
# The log reader against iconv on the same 100 MiB log, in the same run:
# each round runs iconv, then trelm-log --raw, --json and --html (native),
# then the Windows trelm-log.exe --raw under Wine, all with their output
# thrown away. Prints each one's median wall time over the rounds and its
# ratio to iconv's, --html's ratio to --json's, and the peak memory of --json
# and --html on a 10 MiB and the 100 MiB log (flat: the same for both sizes).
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

times=()
names=(iconv "trelm-log --raw" "trelm-log --json" "trelm-log --html" "trelm-log.exe --raw (Wine)")
commands=(
    "iconv -f UTF-16 -t UTF-8 $log"
    "$native --raw $log"
    "$native --json $log"
    "$native --html - $log"
    "$runner $windows --raw $log"
)
for ((round = 0; round <= rounds; round++)); do
    for i in "${!names[@]}"; do
        start=$(date +%s%N)
        ${commands[$i]} >/dev/null
        end=$(date +%s%N)
        # The first round warms the page cache and Wine, and is not counted.
        [ "$round" -gt 0 ] && times[$i]+="$(((end - start) / 1000000)) "
    done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
base=$(echo "${times[0]}" | median)
printf '%-30s %8s %8s\n' "median wall time" "ms" "/ iconv"
for i in "${!names[@]}"; do
    m=$(echo "${times[$i]}" | median)
    printf '%-30s %8d %8.2f\n' "${names[$i]}" "$m" "$(awk -v a="$m" -v b="$base" 'BEGIN { print a / b }')"
done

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
