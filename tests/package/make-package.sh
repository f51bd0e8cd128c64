#!/usr/bin/env bash
# Packs this build folder's programs into a .deb in the folder $2, as
# scripts/package does for its own Release build.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
build=$1
out=$2

require_tool dpkg-shlibdeps dpkg-dev
require_tool cpack cmake
# CPack finds the programs to hand to dpkg-shlibdeps with file(1).
require_tool file file
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
built_package "$out" >/dev/null
