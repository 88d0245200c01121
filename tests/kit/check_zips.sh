#!/usr/bin/env bash
# The ZIPs as scripts/package packs them: each holds exactly its kit and its
# checksum file under the one top folder both unpack into, the checksums
# hold for every file, every entry has the time given and the order of its
# name, the READMEs end every line in CRLF, and no program carries debug data.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/kit_test_lib.sh"
pack_kits="$1" build="$2" out="$3" folder="$4" devkit_zip="$5" kit_expected="$6" devkit_expected="$7" objdump="$8"

epoch=1700000000
SOURCE_DATE_EPOCH=$epoch "$pack_kits" "$build" "$out"
if [ -e "$out/stage" ]; then
    echo "pack-kits left its staging folder behind" >&2
    exit 1
fi
zips=(
    "$folder.zip SHA256SUMS README.txt $kit_expected"
    "$devkit_zip.zip SHA256SUMS-devkit README-devkit.txt $devkit_expected"
)
rm -rf "$out/unpacked"
mkdir -p "$out/unpacked"
for entry in "${zips[@]}"; do
    read -r zip sums readme expected <<<"$entry"
    kit_compare_listing "$zip" "$(kit_zip_listing "$out/$zip" "$folder" | grep -vx "$sums")" "$expected"
    python3 - "$out/$zip" "$epoch" <<'PY'
import sys, time, zipfile
entries = zipfile.ZipFile(sys.argv[1]).infolist()
stamp = time.gmtime(int(sys.argv[2]))[:6]
names = [e.filename for e in entries]
if names != sorted(names):
    sys.exit(f"{sys.argv[1]}: entries not in the order of their names")
late = [e.filename for e in entries if e.date_time != stamp]
if late:
    sys.exit(f"{sys.argv[1]}: entries without the time given: {late}")
PY
    (cd "$out/unpacked" && python3 -m zipfile -e "$out/$zip" .)
    (cd "$out/unpacked/$folder" && sha256sum --quiet --strict -c "$sums")
    if [ "$readme" = README.txt ]; then
        kit_check_readme "$out/unpacked/$folder/$readme"
    else
        kit_check_readme "$out/unpacked/$folder/$readme" "The broker" "The host tool"
    fi
done
# Each README's list of files names exactly what its ZIP holds; both unpack
# into one folder, so each ZIP is unpacked alone for this.
for entry in "$folder.zip README.txt What is in this kit" "$devkit_zip.zip README-devkit.txt and a small host:"; do
    read -r zip readme lead_in <<<"$entry"
    rm -rf "$out/alone"
    mkdir -p "$out/alone"
    (cd "$out/alone" && python3 -m zipfile -e "$out/$zip" .)
    kit_check_readme_list "$out/alone/$folder/$readme" "$lead_in" "$out/alone/$folder"
done
rm -rf "$out/alone"
while IFS= read -r -d '' program; do
    kit_check_stripped "$objdump" "$program"
done < <(find "$out/unpacked/$folder" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
echo "both ZIPs hold exactly their kits under $folder/, in order, with the time given; their checksums hold, their programs are stripped and their READMEs list every file"
