# Sourced at the top of a check that starts a JACK server of its own. A JACK server registers
# itself in /dev/shm, in a table of a few servers that keeps every server that ended without
# signing off (a check killed by its time-out, a machine's earlier runs), and a full table refuses
# the next server. Where it can (as root, with unshare), the check runs again in a mount namespace
# of its own with an empty /dev/shm, so no other server's entry, live or stale, can refuse its
# server and its own leaves nothing behind; elsewhere it runs as it is.
if [ -z "${PELVANORE_PRIVATE_SHM:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null \
    && unshare --mount --propagation private -- sh -c 'mount -t tmpfs tmpfs /dev/shm' 2>/dev/null; then
    export PELVANORE_PRIVATE_SHM=1
    exec unshare --mount --propagation private -- \
        bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' bash "$0" "$@"
fi
