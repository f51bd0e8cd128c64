#!/usr/bin/env bash
# Checks that each program's manual page is compressed as Debian expects,
# renders without a warning, and has an entry for every option, exit code and
# environment variable that the program's own --help lists.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
deb=$(built_package "$1")
require_tool groff groff-base
require_tool man man-db
require_tool file file

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

for program in quillfern quillfern-remote; do
  page=$root/usr/share/man/man1/$program.1.gz
  # gzip -9n: maximum compression, and no name or time stored in the header.
  file -b "$page" | grep -q 'max compression' || fail "$program.1.gz is not compressed with gzip -9: $(file -b "$page")"
  if file -b "$page" | grep -q 'was "'; then
    fail "$program.1.gz stores its file name (compress with gzip -n)"
  fi

  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $program.1: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $program.1: $warnings"

  # The tags of the page's lists (the line after each .TP), with roff's
  # escaped hyphens made plain: each option and exit code needs its own entry.
  tags=$(zcat "$page" | sed 's/\\-/-/g' | awk 'previous == ".TP" { print } { previous = $0 }')
  help=$("$root/usr/bin/$program" --help)
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qE -- "$option([^a-z-]|$)" <<<"$tags" || fail "$program --help lists $option, its manual page has no entry for it"
  done
  # Exit codes are listed in --help as "  N  meaning".
  for code in $(sed -n '/^Exit codes:/,/^$/s/^ *\([0-9][0-9]*\)  .*/\1/p' <<<"$help"); do
    grep -qx "\.B $code" <<<"$tags" || fail "$program --help lists exit code $code, its manual page has no entry for it"
  done
  # Environment variables are listed in --help as "  NAME  meaning".
  for variable in $(sed -n '/^Environment:/,/^$/s/^  \([A-Z][A-Z_]*\) .*/\1/p' <<<"$help"); do
    grep -qx "\.B $variable" <<<"$tags" || fail "$program --help lists $variable, its manual page has no entry for it"
  done
done
echo "manual pages render cleanly and cover every option, exit code and variable"
