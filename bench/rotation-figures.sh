#!/usr/bin/env bash
# The rotation's figures beside their controls (bench/rotation_figures.cpp),
# under Wine in the build's prefix:
#
#   bench/rotation-figures.sh [all|stalled|oversized|held-backup|small-disk] [--runs N]
#
# As root, the small-disk runs get their volumes: tmpfs mounts of 64 MiB (14
# MiB left free there), 1 GiB (its roomy control), 60 MiB and 140 MiB (48
# and 128 MiB, with 12 MiB kept aside for the end) under the build tree,
# unmounted afterwards; Wine's GetDiskFreeSpaceExW reports a tmpfs's own
# size. Without root they say what they miss. --keep-files 1 (with
# --runs 1: what is kept fills the small volume for the next run) leaves the
# small-disk runs' folders on the volumes until they are unmounted, and
# lists what each file holds.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HALVEX_BUILD_DIR:-$root/build}"
export WINEPREFIX="$build/wineprefix"

what="${1:-all}"
[ $# -gt 0 ] && shift
case "$what" in
all | stalled | oversized | held-backup | small-disk) ;;
*) echo "bench/rotation-figures.sh: all, stalled, oversized, held-backup or small-disk" >&2; exit 2 ;;
esac
cmake --build "$build" --parallel "${HALVEX_JOBS:-4}" --target rotation_figures >/dev/null

volumes="$build/rotation-figures-volumes"
mounted=()
unmount_all() {
    local point
    for point in "${mounted[@]}"; do
        umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
}
trap unmount_all EXIT
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# mount_volume NAME SIZE OPTION: adds "OPTION <Wine's path>" to volume_options once mounted.
volume_options=()
mount_volume() {
    local point="$volumes/$1"
    mkdir -p "$point"
    if grep -qs " $point " /proc/mounts; then umount "$point" || umount -l "$point"; fi
    if mount -t tmpfs -o size="$2" "rotation-figures-$1" "$point" 2>/dev/null; then
        mounted+=("$point")
        volume_options+=("$3" "$(windows_path "$point")")
    fi
}

run() { "$build/wine-run.sh" "$build/bin/rotation_figures.exe" "$@"; }

status=0
for one in stalled oversized held-backup small-disk; do
    [ "$what" = all ] || [ "$what" = "$one" ] || continue
    if [ "$one" = small-disk ] && [ "$(id -u)" -eq 0 ]; then
        mount_volume small 64m --small-volume
        mount_volume roomy 1g --roomy-volume
        mount_volume burst 60m --burst-volume
        mount_volume burst-control 140m --burst-control-volume
    fi
    if [ "$one" = small-disk ]; then
        run "$one" "$@" "${volume_options[@]}" || status=1
    else
        run "$one" "$@" || status=1
    fi
done
exit "$status"
