# Runs a command on a host of its own: a network namespace with a loopback
# that carries multicast and a stand-in network link that leads nowhere, a
# mount namespace with its own /sys, /run and X socket folder, and a process
# namespace, so that nothing the command starts outlives it
# (enter-private-host readies it). A user who is not root gets a user namespace
# too, in which they are root: the test facilities need that to start their
# own system bus and avahi-daemon, and it gives no power outside. Source it;
# then call run_on_private_host COMMAND [ARGUMENT...].

private_host_flags=(--net --mount --pid --fork --kill-child --mount-proc)
if [ "$(id -u)" -ne 0 ]; then
  private_host_flags=(--user --map-root-user "${private_host_flags[@]}")
fi

run_on_private_host() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if unshare "${private_host_flags[@]}" true 2>/dev/null; then
    unshare "${private_host_flags[@]}" "$here/enter-private-host" "$@"
    return
  fi
  # A container may refuse namespaces even to root; the facilities then
  # share the machine, as they must on such a host.
  echo "note: this machine gives no private namespaces (unshare ${private_host_flags[*]} failed);" \
    "the tests' facilities share the machine's network and /run" >&2
  "$@"
}
