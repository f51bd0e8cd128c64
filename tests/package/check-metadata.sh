#!/usr/bin/env bash
# Validates the packaged desktop entry and AppStream metadata, as software
# centres and menus read them.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
deb=$(built_package "$1")
require_tool desktop-file-validate desktop-file-utils
require_tool appstreamcli appstream

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$(dirname "$0")/validate-metadata.sh" "$root"
