#!/usr/bin/env bash
# Installs the host kit component alone into a fresh folder, as
# `cmake --install build --prefix DIR --component HostKit` does for a host developer.
set -euo pipefail
cmake="$1" build="$2" prefix="$3" component="$4"
rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" --component "$component"
