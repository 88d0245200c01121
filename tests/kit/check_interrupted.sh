#!/usr/bin/env bash
# A packing interrupted part way leaves the output folder as it was before
# it started, and nothing beside it: the kits of an earlier run stay, byte
# for byte, and no folder gets one kit without the other. The interruption
# comes from a stand-in python3 that, as it starts packing the Nth ZIP,
# signals the whole process group of pack-kits (as Ctrl-C in a terminal
# does; pack-kits runs in a group of its own), so that it lands at the same
# point every run.
set -euo pipefail
pack_kits="$1" build="$2" work="$3"

rm -rf "$work"
mkdir -p "$work/shim"
real_python="$(command -v python3)"
cat >"$work/shim/python3" <<EOF
#!/bin/sh
case "\$1" in
*kit-zip.py)
    count=\$((\$(cat "$work/zips-started") + 1))
    echo "\$count" >"$work/zips-started"
    if [ "\$count" = "\$HALVEX_TEST_INTERRUPT_AT" ]; then
        kill -"\$HALVEX_TEST_INTERRUPT_SIGNAL" -"\$(ps -o pgid= -p \$\$ | tr -d ' ')"
    fi
    ;;
esac
exec "$real_python" "\$@"
EOF
chmod +x "$work/shim/python3"

out="$work/package"
"$pack_kits" "$build" "$out"
(cd "$out" && sha256sum ./*.zip) >"$work/before.txt"

# case|signal|the ZIP being packed when it comes|whether the folder existed before
cases=(
    "Ctrl-C while the host kit is packed|INT|1|yes"
    "a kill while the development kit is packed, after the host kit|TERM|2|yes"
    "Ctrl-C in a first run|INT|2|no"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r what signal at existed <<<"$entry"
    target="$out"
    if [ "$existed" = no ]; then
        target="$work/first-run"
    fi
    echo 0 >"$work/zips-started"
    status=0
    PATH="$work/shim:$PATH" HALVEX_TEST_INTERRUPT_AT="$at" HALVEX_TEST_INTERRUPT_SIGNAL="$signal" \
        setsid --wait "$pack_kits" "$build" "$target" 2>"$work/stderr" || status=$?
    if [ "$status" = 0 ]; then
        echo "$what: pack-kits went on to the end (exit code 0)" >&2
        exit 1
    fi
    if [ "$existed" = yes ]; then
        if ! (cd "$out" && sha256sum --quiet --strict -c "$work/before.txt") ||
            [ "$(find "$out" -mindepth 1 | wc -l)" != "$(wc -l <"$work/before.txt")" ]; then
            echo "$what: $out is not as it was before:" >&2
            ls -lR "$out" >&2
            exit 1
        fi
    elif [ -e "$target" ]; then
        echo "$what: $target was made" >&2
        exit 1
    fi
    left="$(find "$work" -maxdepth 1 \( -name '*.new' -o -name '*.old' \) | head -n 1)"
    if [ -n "$left" ]; then
        echo "$what: left $left behind" >&2
        exit 1
    fi
    echo "$what: exit code $status, the folder as before and nothing beside it"
done
