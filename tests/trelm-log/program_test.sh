#!/usr/bin/env bash
# Runs the built program itself, as a user would, through pipes: exit codes,
# one-line messages, and UTF-8 output of a log made here with iconv.
# Usage: program_test.sh RUNNER PROGRAM WORKDIR (RUNNER is "" natively, the
# Wine runner for the Windows program).
set -uo pipefail

runner="$1"
program="$2"
work="$3"
failures=0

run() { if [ -n "$runner" ]; then "$runner" "$program" "$@"; else "$program" "$@"; fi; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work/logs"
record() { printf '%s | [%s] | %s | QEL | halvexEventDispatcher |  |  |  | %s | %s\r\n' "$@"; }
{
    printf '\xff\xfe'
    {
        record "10/10/21 07:00:01:000" INFO 300 4 "record 1 ünïcødé 😀"
        printf 'not a record at all\r\n'
        record "10/10/21 07:01:00:000" ERROR 100 5 'record 2 "quoted" \r\n back\slash'
        printf '%s' "10/10/21 07:02:00:000 | [WARN] | 400 | QEL | x |  |  |  | 6 | record 3 torn"
    } | iconv -f UTF-8 -t UTF-16LE
} > "$work/logs/Trelm.log"

# --raw gives what iconv gives, without the CRs.
expected_raw="$(tail -c +3 "$work/logs/Trelm.log" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r')"
actual_raw="$(run --raw "$work/logs")"
[ "$actual_raw" = "$expected_raw" ] || fail "--raw: got [$actual_raw], wanted [$expected_raw]"

# --json: the named fields, escapes and UTF-8 as they leave the program.
expected_json='{"time":"10/10/21 07:01:00:000","level":"ERROR","pid":"100","tag":"QEL","channel":"halvexEventDispatcher","component":"","text5":"","text6":"","tid":"5","message":"record 2 \"quoted\" \\r\\n back\\slash","instance":1,"machine":"logs","file":"Trelm.log"}'
actual_json="$(run --json --level ERROR "$work/logs")"
[ "$actual_json" = "$expected_json" ] || fail "--json: got [$actual_json]"
actual_unicode="$(run --json --grep ünïcødé "$work/logs")"
case "$actual_unicode" in *'"message":"record 1 ünïcødé 😀"'*) ;; *) fail "--json UTF-8: got [$actual_unicode]" ;; esac

# Text without a terminal has no colour; --color=always has it.
if run --color=auto "$work/logs" | grep -q $'\x1b'; then fail "colour in a pipe"; fi
run --color=always "$work/logs" | grep -q $'\x1b\\[31m' || fail "--color=always shows no red ERROR"

# Exit codes and one clear line.
check_exit() {
    local wanted="$1"; shift
    local errors
    errors="$(run "$@" 2>&1 >/dev/null)"
    local code=$?
    [ "$code" = "$wanted" ] || fail "$*: exit $code, wanted $wanted"
    if [ "$wanted" != 0 ]; then
        [ "$(printf '%s\n' "$errors" | wc -l)" = 1 ] || fail "$*: more than one line: $errors"
        case "$errors" in trelm-log:*) ;; *) fail "$*: message [$errors]" ;; esac
    fi
}
check_exit 0 --stats "$work/logs"
check_exit 2 --bogus "$work/logs"
check_exit 2 --since "last week" "$work/logs"
check_exit 3 "$work/no-such-folder"
mkdir -p "$work/no-log"
check_exit 6 "$work/no-log"
check_exit 2 --html-rows 5 "$work/logs"
printf 'no log at all' > "$work/logs/Trelm 1-1-2021 00-00-00.log"
check_exit 1 "$work/logs"
# Another encoding is refused, not shown as garbage.
printf '\xff\xfe\x00\x001\x00\x00\x00' > "$work/logs/Trelm 1-1-2021 00-00-00.log"
check_exit 4 "$work/logs"
run --help | grep -q 'Exit codes' || fail "--help lists no exit codes"

# A bundle leaves nothing in the temporary folder however the run ends: a
# closed pipe, SIGTERM, SIGINT (natively: the Windows build reads no bundles).
# The runs unpack into a temporary folder of their own.
if [ -z "$runner" ] && command -v python3 >/dev/null 2>&1; then
    tmp="$work/tmp"
    mkdir -p "$tmp"
    python3 - "$work/case.zip" <<'PY'
import sys, zipfile
line = "12/22/26 09:00:%02d:%03d | [INFO] | %d | QEL | halvexEventDispatcher |  |  |  | 4 | record %d\r\n"
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as bundle:
    for machine in (1, 2, 3):
        text = "".join(line % (i // 1000 % 60, i % 1000, 100 + machine, i) for i in range(20000))
        bundle.writestr("case/PC-%d/Trelm.log" % machine, b"\xff\xfe" + text.encode("utf-16-le"))
# One machine's folder, which --follow goes on watching.
with zipfile.ZipFile(sys.argv[1].replace("case.zip", "one.zip"), "w", zipfile.ZIP_DEFLATED) as bundle:
    bundle.writestr("Trelm.log", b"\xff\xfe" + (line % (0, 0, 100, 0)).encode("utf-16-le"))
PY
    first="$(TMPDIR="$tmp" run "$work/case.zip" | head -1)"
    case "$first" in *"record 0"*) ;; *) fail "case.zip | head -1: got [$first]" ;; esac
    [ -z "$(ls -A "$tmp")" ] || fail "case.zip | head -1 left $(ls -A "$tmp")"
    for signal in TERM INT; do
        TMPDIR="$tmp" env --default-signal=INT "$program" -f --poll-ms 20 "$work/one.zip" >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 100); do [ -n "$(ls -A "$tmp")" ] && break; sleep 0.05; done
        [ -n "$(ls -A "$tmp")" ] || fail "-f one.zip: nothing was unpacked"
        sleep 0.2
        kill "-$signal" "$pid"
        wait "$pid"
        code=$?
        [ "$code" -ge 128 ] || fail "-f one.zip, SIG$signal: exit $code, not ended by the signal"
        [ -z "$(ls -A "$tmp")" ] || fail "-f one.zip, SIG$signal: left $(ls -A "$tmp")"
    done
fi

echo "program tests: $failures failed"
[ "$failures" = 0 ]
