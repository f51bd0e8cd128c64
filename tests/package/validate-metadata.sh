#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata installed under the
# root folder $1, and checks that the metadata launches that entry.
set -euo pipefail
root=$1
entry=$root/usr/share/applications/quillfern.desktop
metainfo=$root/usr/share/metainfo/quillfern.metainfo.xml

desktop-file-validate "$entry"
# The id is the desktop entry's name, which the program announces to the
# desktop as its own; AppStream prefers a reverse domain name there.
appstreamcli validate --no-net --pedantic --override=cid-desktopapp-is-not-rdns=info "$metainfo"

launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
if [ ! -e "$root/usr/share/applications/$launchable" ]; then
  echo "FAIL: the metadata launches \"$launchable\", which is not installed beside it" >&2
  exit 1
fi
