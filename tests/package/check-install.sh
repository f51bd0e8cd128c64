#!/usr/bin/env bash
# Installs the package with apt, runs and validates what it put in place,
# purges it and checks that nothing of it is left. It changes the system, so
# it runs only as the machine's real root and never over an existing install.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
deb=$(built_package "$1")
version=$2

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
# Root inside a user namespace cannot install for the real system.
[ "$(awk '{ $1 = $1; print }' /proc/self/uid_map)" = "0 0 4294967295" ] \
  || skip "root here is mapped from another user, not the machine's real root"
require_tool apt-get apt
require_tool desktop-file-validate desktop-file-utils
require_tool appstreamcli appstream
package_state() {
  dpkg-query -W -f='${db:Status-Status}' quillfern 2>/dev/null || echo not-installed
}
state=$(package_state)
[ "$state" = not-installed ] || skip "a quillfern package is already on this machine ($state); it is left alone"

installed=no
purge() {
  if [ "$installed" = yes ]; then
    apt-get purge -y -qq -o DPkg::Lock::Timeout=120 quillfern >/dev/null || echo "could not purge quillfern" >&2
    installed=no
  fi
}
trap purge EXIT

# Recommends stay out: the test must not start services on this machine.
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 \
  "$(realpath "$deb")"
listed=$(dpkg -L quillfern)

[ "$(/usr/bin/quillfern --version)" = "quillfern $version" ] || fail "installed quillfern --version: $(/usr/bin/quillfern --version)"
/usr/bin/quillfern-remote --help | grep -q '^Usage: ' || fail "installed quillfern-remote --help printed no usage"
"$(dirname "$0")/validate-metadata.sh" /

# Folders the package shares with others stay; its own must go.
own_folders=()
while IFS= read -r path; do
  if [ -d "$path" ] && [ "$(dpkg -S "$path" | cut -d: -f1)" = quillfern ]; then
    own_folders+=("$path")
  fi
done <<<"$listed"

purge
state=$(package_state)
[ "$state" = not-installed ] || fail "dpkg still knows quillfern after the purge ($state)"
left=()
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    left+=("$path")
  fi
done <<<"$listed"
for path in "${own_folders[@]}"; do
  [ ! -e "$path" ] || left+=("$path")
done
[ "${#left[@]}" -eq 0 ] || fail "left behind after the purge: ${left[*]}"
echo "installed, ran, validated and purged without a trace"
