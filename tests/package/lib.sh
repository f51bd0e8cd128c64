# shellcheck shell=bash
# Shared by the package tests. Source it after `set -euo pipefail`.

# Exit code that CTest reads as a skip (SKIP_RETURN_CODE).
readonly skip_code=77

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# CI starts with every facility present and sets QUILLFERN_REQUIRE_ALL=1, so
# a missing one there is a broken machine, not a reason to skip.
skip() {
  echo "skipped: $*" >&2
  [ "${QUILLFERN_REQUIRE_ALL:-}" = 1 ] && fail "required facility missing: $*"
  exit "$skip_code"
}

require_tool() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian package $package)"
}

# The one .deb that PackageBuildsFromThisBuild left in the folder $1.
built_package() {
  local packages=("$1"/*.deb)
  [ -e "${packages[0]}" ] || skip "no package in $1: PackageBuildsFromThisBuild did not make one"
  [ "${#packages[@]}" -eq 1 ] || fail "more than one package in $1: ${packages[*]}"
  echo "${packages[0]}"
}
