#!/usr/bin/env bash
# Writes a log of realistic records for the reader benchmark: UTF-16LE behind
# its mark, about SIZE MiB (default 100), records a few milliseconds apart
# from several processes and threads, mostly INFO and TRACE with some WARN and
# ERROR, and now and then a non-ASCII text. MACHINE (default 0) makes the log
# of another machine of a support case: other process ids and times a few
# milliseconds off, so that the machines' records interleave.
# Usage: make-reader-log.sh FILE [SIZE_MIB] [MACHINE]
set -euo pipefail

file="$1"
mib="${2:-100}"
machine="${3:-0}"
# A UTF-16LE record of these averages about 350 bytes.
records=$((mib * 1024 * 1024 / 350))

{
    printf '\xff\xfe'
    awk -v n="$records" -v machine="$machine" 'BEGIN {
        split("halvexEventDispatcher Halvex5EventHandler", channel, " ")
        split("4120 4388 5012 6720 7004 9196", pid, " ")
        t = machine * 3
        for (i = 1; i <= n; i++) {
            t += 1 + ((i + machine * 17) * 7919) % 13
            ms = t % 1000; s = int(t / 1000) % 60; m = int(t / 60000) % 60; h = 8 + int(t / 3600000) % 12
            r = ((i + machine * 101) * 2654435761) % 100
            level = r < 45 ? "INFO" : r < 80 ? "TRACE" : r < 92 ? "DEBUG" : r < 97 ? "WARN" : "ERROR"
            p = pid[1 + (i + machine) % 6] + machine * 2; tid = p + 4 + (i % 3) * 8
            c = channel[1 + (i % 5 == 0)]
            if (r < 20) msg = "Build Version - 10.0.0.362"
            else if (r < 40) msg = "Logging Level verbosity Set  to 4"
            else if (r < 75) msg = sprintf("Sent com.ormik.qxr.QXRKSVStatus payload <KSVStatus><status>available-%d</status><callerId>user%d@example.org</callerId></KSVStatus>", i % 97, i % 31)
            else if (r < 92) msg = sprintf("Dispatcher ready after %d polls of 50 ms", i % 20)
            else if (r < 97) msg = sprintf("sendMessage returned %d; status \"Grüße aus Zürich \xF0\x9F\x98\x80\" not delivered", i % 7)
            else msg = "OrmikIPCBroker is not installed; the sign-in status is not sent"
            printf "12/22/26 %02d:%02d:%02d:%03d | [%s] | %s | QEL | %s | %s |  |  | %d | %s\r\n", h, m, s, ms, level, p, c, c, tid, msg
        }
    }' | iconv -f UTF-8 -t UTF-16LE
} > "$file"
