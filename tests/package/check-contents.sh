#!/usr/bin/env bash
# Checks that the package holds exactly the files a desktop install needs,
# with Debian's modes, and depends on everything the programs load.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
deb=$(built_package "$1")
source_dir=$2
require_tool readelf binutils
require_tool dpkg-architecture dpkg-dev

# Every file the package must hold, and its mode.
expected_files=(
  "0755 usr/bin/quillfern"
  "0755 usr/bin/quillfern-remote"
  "0644 usr/lib/udev/rules.d/70-quillfern-uinput.rules"
  "0644 usr/share/applications/quillfern.desktop"
  "0644 usr/share/doc/quillfern/changelog.Debian.gz"
  "0644 usr/share/doc/quillfern/copyright"
  "0644 usr/share/icons/hicolor/scalable/apps/quillfern.svg"
  "0644 usr/share/man/man1/quillfern-remote.1.gz"
  "0644 usr/share/man/man1/quillfern.1.gz"
  "0644 usr/share/metainfo/quillfern.metainfo.xml"
)

# dpkg-deb prints "-rwxr-xr-x root/root 819360 2026-12-17 18:06 ./usr/bin/quillfern".
actual_files=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '
  function mode(p,   m, i) {
    m = 0
    for (i = 2; i <= 10; i++) m = m * 2 + (substr(p, i, 1) != "-")
    return sprintf("%04o", m)
  }
  $1 !~ /^d/ { sub(/^\.\//, "", $6); print mode($1), $6 }' | sort)
if [ "$actual_files" != "$(printf '%s\n' "${expected_files[@]}" | sort)" ]; then
  diff <(printf '%s\n' "${expected_files[@]}" | sort) <(echo "$actual_files") >&2 || true
  fail "the package's files differ from the expected ones (< expected, > packaged)"
fi
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' \
  || fail "files above are not owned by root"

depends=$(dpkg-deb -f "$deb" Depends)
has_dependency() {
  tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | grep -Fxq "$1"
}

# Each library a program links against, through the package that holds it.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mapfile -t libraries < <(for program in quillfern quillfern-remote; do
  readelf -d "$root/usr/bin/$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
done | sort -u)
[ "${#libraries[@]}" -gt 0 ] || fail "the programs link no shared library"
# One query for all: dpkg -S reads its whole database each time.
owners=$(dpkg -S "${libraries[@]/#/*/$multiarch/}")
for library in "${libraries[@]}"; do
  owner=$(awk -v tail="/$library" 'substr($0, length($0) - length(tail) + 1) == tail { print; exit }' <<<"$owners" \
    | cut -d: -f1 | cut -d, -f1)
  [ -n "$owner" ] || fail "no installed package holds $library"
  has_dependency "$owner" || fail "the programs link $library from $owner, which Depends leaves out: $depends"
done

# Each QML module the panel imports, which no linker sees.
modules=$(find "$source_dir/src" -name '*.qml' -exec sed -n 's/^import \(Qt[A-Za-z.]*\).*/\1/p' {} + | sort -u)
[ -n "$modules" ] || fail "found no QML imports under $source_dir/src"
for module in $modules; do
  owner="qml6-module-$(tr 'A-Z.' 'a-z-' <<<"$module")"
  has_dependency "$owner" || fail "the panel imports $module, but Depends leaves out $owner: $depends"
done

[ "$(dpkg-deb -f "$deb" Recommends)" = avahi-daemon ] || fail "avahi-daemon is not recommended"
echo "files, owners and dependencies as expected; Depends: $depends"
