#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the desktop finds
# what it needs there: the binary, a valid menu entry and its icon.
set -euo pipefail
# shellcheck source=../package/lib.sh
source "$(dirname "$0")/../package/lib.sh"
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/quillfern bin/quillfern-remote share/applications/quillfern.desktop \
  share/icons/hicolor/scalable/apps/quillfern.svg share/metainfo/quillfern.metainfo.xml \
  share/man/man1/quillfern.1.gz share/man/man1/quillfern-remote.1.gz lib/udev/rules.d/70-quillfern-uinput.rules; do
  if [ ! -e "$prefix/$file" ]; then
    echo "missing after install: $file" >&2
    exit 1
  fi
done
[ -x "$prefix/bin/quillfern" ] || { echo "bin/quillfern is not executable" >&2; exit 1; }
"$prefix/bin/quillfern" --version | grep -q '^quillfern ' || { echo "installed binary does not run" >&2; exit 1; }

require_tool desktop-file-validate desktop-file-utils
desktop-file-validate "$prefix/share/applications/quillfern.desktop"
