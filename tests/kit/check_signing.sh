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
kit_unpack_both "$out/signed" "$folder" "$devkit_zip" "$out/unpacked"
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
# commit, run as docs/host-kit.md gives it (KIT and REBUILT filled in, the
# test's root named by -CAfile): each signature moved onto the rebuilt file
# gives the signed file's bytes, so the signed kit's checksums hold for the
# rebuild. Against a rebuild whose program differs it stops at that step.
check_block="$(awk '/move each signature onto the rebuilt file/ { found = 1 }
                    found && /^   ```sh$/ { inside = 1; next }
                    inside && /^   ```$/ { exit }
                    inside { sub(/^   /, ""); print }' "$root/docs/host-kit.md")"
[ -n "$check_block" ] || { echo "docs/host-kit.md gives no rebuild check" >&2; exit 1; }
"$root/scripts/pack-kits" "$build" "$out/unsigned"
rebuilt_check() {
    local rebuilt="$1" block="$check_block"
    rm -rf "$rebuilt"
    kit_unpack_both "$out/unsigned" "$folder" "$devkit_zip" "$rebuilt"
    block="${block//REBUILT/$rebuilt/$folder}"
    block="${block//KIT/$kit}"
    block="${block//attach-signature/attach-signature -CAfile $out/certificate/cert.pem}"
    printf '%s\n' "$block" >"$out/rebuilt-check.sh"
}
rebuilt_check "$out/rebuilt"
if ! bash "$out/rebuilt-check.sh" >"$out/rebuilt-check.txt" 2>&1; then
    echo "docs/host-kit.md's rebuild check failed on a rebuild of the same commit:" >&2
    cat "$out/rebuilt-check.txt" >&2
    exit 1
fi
echo "the unsigned kit with the signed kit's signatures attached holds the signed kit's bytes"
rebuilt_check "$out/tampered"
cp "$out/tampered/$folder/bin/halvex-broadcast.exe" "$out/tampered/$folder/bin/trelm-log.exe"
cp "$out/tampered/$folder/bin/trelm-log.exe" "$out/tampered-program.exe"
tampered_status=0
bash "$out/rebuilt-check.sh" >"$out/rebuilt-check.txt" 2>&1 || tampered_status=$?
# Stopped at trelm-log.exe: it was not replaced, and no checksum was checked.
if [ "$tampered_status" = 0 ] || grep -q ': OK$' "$out/rebuilt-check.txt" ||
    ! cmp -s "$out/tampered/$folder/bin/trelm-log.exe" "$out/tampered-program.exe"; then
    echo "docs/host-kit.md's rebuild check did not stop where a rebuilt program differs (exit code $tampered_status):" >&2
    cat "$out/rebuilt-check.txt" >&2
    exit 1
fi
echo "a rebuild with another trelm-log.exe: the check stops there with exit code $tampered_status"

# The password is in the signing step's environment alone: neither the
# install, the packer nor the signing tools, nor scripts/package's build, see
# it. Stand-ins of those programs note whether their environment holds it.
mkdir -p "$out/shim"
for program in cmake python3 openssl osslsigncode; do
    real="$(command -v "$program")"
    printf '#!/bin/sh\n[ -z "${HALVEX_SIGN_PASSWORD+set}" ] || echo %s >>"%s"\nexec "%s" "$@"\n' \
        "$program" "$out/saw-password.txt" "$real" >"$out/shim/$program"
    chmod +x "$out/shim/$program"
done
rm -f "$out/saw-password.txt"
PATH="$out/shim:$PATH" "$root/scripts/pack-kits" "$build" "$out/shimmed" --sign "$certificate" >/dev/null
# scripts/package up to its build's first step, in a build folder of its own.
printf '#!/bin/sh\n[ -z "${HALVEX_SIGN_PASSWORD+set}" ] || echo "cmake (the build)" >>"%s"\nexit 1\n' \
    "$out/saw-password.txt" >"$out/shim/cmake"
PATH="$out/shim:$PATH" HALVEX_BUILD_DIR="$out/package-build" "$root/scripts/package" --sign "$certificate" \
    >/dev/null 2>&1 || true
if [ -s "$out/saw-password.txt" ]; then
    echo "the password was in the environment of: $(sort -u "$out/saw-password.txt" | tr '\n' ' ')" >&2
    exit 1
fi
echo "the password reached no process but the signing step's: not the install, the packer, openssl, osslsigncode or the build"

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
    left="$( (find "$out" -maxdepth 1 -name 'failed.*'
              find "$out/failed" -name '*.zip' -o -name '*.signing' -o -path '*/stage/*' -type f) 2>/dev/null |
            head -1 || true)"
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
