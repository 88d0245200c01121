#!/usr/bin/env bash
# The log reader against iconv on the same 100 MiB log, in the same run:
# each round runs iconv, then trelm-log --raw and --json (native), then the
# Windows trelm-log.exe --raw under Wine, all with their output thrown away.
# Prints each one's median wall time over the rounds and its ratio to iconv's.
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
names=(iconv "trelm-log --raw" "trelm-log --json" "trelm-log.exe --raw (Wine)")
commands=(
    "iconv -f UTF-16 -t UTF-8 $log"
    "$native --raw $log"
    "$native --json $log"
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
