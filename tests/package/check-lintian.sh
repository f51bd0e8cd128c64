#!/usr/bin/env bash
# Runs lintian on the package, keeps its full report in the file $2 and
# prints it; any error fails the test.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
deb=$(built_package "$1")
report=$2
require_tool lintian lintian

# lintian exits with 1 when it finds errors, and above that when it could
# not check the package at all.
status=0
lintian --info --display-info --pedantic "$deb" >"$report" 2>&1 || status=$?
cat "$report"
[ "$status" -le 1 ] || fail "lintian could not check the package (exit $status; see $report)"
if grep -q '^E: ' "$report"; then
  fail "lintian reports errors (see $report)"
fi
