#!/usr/bin/env bash
# Signing as scripts/package --sign does it, with a throw-away certificate:
# every DLL and .exe of ours in both ZIPs verifies against it, the stand-in
# of the maker's library stays unsigned, and the checksums are those of the
# signed files. A wrong password, a missing certificate or no password at
# all is one line on stderr and a non-zero exit, and leaves no ZIP and no
# half-signed file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
root="$1" build="$2" out="$3" folder="$4" devkit_zip="$5"

rm -rf "$out"
mkdir -p "$out/certificate"
export HALVEX_SIGN_PASSWORD="throw-away $RANDOM$RANDOM"
certificate="$out/certificate/kit-test.pfx"
(
    cd "$out/certificate"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
        -subj "/CN=HalvexEventDispatcher kit test" 2>/dev/null
    openssl pkcs12 -export -inkey key.pem -in cert.pem -out "$certificate" -passout env:HALVEX_SIGN_PASSWORD
)

"$root/scripts/pack-kits" "$build" "$out/signed" --sign "$certificate"
mkdir -p "$out/unpacked"
for zip in "$folder.zip" "$devkit_zip.zip"; do
    (cd "$out/unpacked" && python3 -m zipfile -e "$out/signed/$zip" .)
done
kit="$out/unpacked/$folder"
(cd "$kit" && sha256sum --quiet --strict -c SHA256SUMS && sha256sum --quiet --strict -c SHA256SUMS-devkit)
signed=(HalvexEventDispatcher.dll trelm-log.exe halvex-broadcast.exe OrmikIPCBroker.exe)
for program in "${signed[@]}"; do
    if ! report="$(osslsigncode verify -CAfile "$out/certificate/cert.pem" -in "$kit/bin/$program" 2>&1)"; then
        printf '%s does not verify:\n%s\n' "$program" "$report" >&2
        exit 1
    fi
    echo "$program: $(grep -m 1 'Signature verification' <<<"$report")"
done
if osslsigncode verify -CAfile "$out/certificate/cert.pem" -in "$kit/bin/HalvexMessage5.dll" >/dev/null 2>&1; then
    echo "the stand-in HalvexMessage5.dll was signed" >&2
    exit 1
fi

# A customer's check of a signed kit against an unsigned rebuild of its
# commit (docs/host-kit.md): each signature moved onto the rebuilt file gives
# the signed file's bytes, so the signed kit's checksums hold for the rebuild.
"$root/scripts/pack-kits" "$build" "$out/unsigned"
mkdir -p "$out/rebuilt"
for zip in "$folder.zip" "$devkit_zip.zip"; do
    (cd "$out/rebuilt" && python3 -m zipfile -e "$out/unsigned/$zip" .)
done
rebuilt="$out/rebuilt/$folder"
for program in "${signed[@]}"; do
    rm -f "$out/signature.p7"
    osslsigncode extract-signature -in "$kit/bin/$program" -out "$out/signature.p7" >/dev/null
    osslsigncode attach-signature -sigin "$out/signature.p7" -CAfile "$out/certificate/cert.pem" \
        -in "$rebuilt/bin/$program" -out "$rebuilt/bin/$program.signed" >/dev/null
    mv "$rebuilt/bin/$program.signed" "$rebuilt/bin/$program"
done
(cd "$rebuilt" && sha256sum --quiet --strict -c "$kit/SHA256SUMS" && sha256sum --quiet --strict -c "$kit/SHA256SUMS-devkit")
echo "the unsigned kit with the signed kit's signatures attached holds the signed kit's bytes"

# Each failure: one line, a non-zero exit, nothing left in the output folder.
failures=(
    "a wrong password|HALVEX_SIGN_PASSWORD=wrong|$root/scripts/pack-kits $build $out/failed --sign $certificate"
    "a missing certificate||$root/scripts/pack-kits $build $out/failed --sign $out/certificate/none.pfx"
    "no password|-u HALVEX_SIGN_PASSWORD|$root/scripts/pack-kits $build $out/failed --sign $certificate"
    "scripts/package, a missing certificate|HALVEX_BUILD_DIR=$out/failed|$root/scripts/package --sign $out/certificate/none.pfx"
)
for failure in "${failures[@]}"; do
    IFS='|' read -r what environment command <<<"$failure"
    rm -rf "$out/failed"
    # shellcheck disable=SC2086 # the environment and the command are words
    if env $environment $command >"$out/stdout" 2>"$out/stderr"; then
        echo "$what: signing succeeded" >&2
        exit 1
    fi
    if [ "$(wc -l <"$out/stderr")" != 1 ] || grep -qF "$HALVEX_SIGN_PASSWORD" "$out/stderr" "$out/stdout"; then
        echo "$what: not one line without the password on stderr:" >&2
        cat "$out/stderr" >&2
        exit 1
    fi
    left="$(find "$out/failed" -name '*.zip' -o -name '*.signing' -o -path '*/stage/*' -type f 2>/dev/null | head -1 || true)"
    if [ -n "$left" ]; then
        echo "$what: left $left behind" >&2
        exit 1
    fi
    echo "$what: $(cat "$out/stderr")"
done

# A file that cannot be signed after one that could: neither is changed.
mkdir -p "$out/partly"
cp "$build/kit/bin/trelm-log.exe" "$out/partly/first.exe"
echo "not a program" >"$out/partly/second.exe"
cp "$out/partly/first.exe" "$out/partly/first.original"
if "$root/scripts/kit-sign" "$certificate" "$out/partly/first.exe" "$out/partly/second.exe" 2>"$out/stderr"; then
    echo "kit-sign signed a file that is no program" >&2
    exit 1
fi
if ! cmp -s "$out/partly/first.exe" "$out/partly/first.original" || [ -n "$(find "$out/partly" -name '*.signing')" ] ||
    [ "$(wc -l <"$out/stderr")" != 1 ]; then
    echo "a failed signing changed a file, left a copy or said more than one line:" >&2
    cat "$out/stderr" >&2
    exit 1
fi
echo "a file that cannot be signed: $(cat "$out/stderr"); the one before it is unchanged"
