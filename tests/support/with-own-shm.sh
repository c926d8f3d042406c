#!/bin/sh
# Runs a test program with a /dev/shm of its own: a private mount namespace with a fresh
# tmpfs there, gone when the program ends.
#   with-own-shm.sh PROGRAM [ARGUMENTS...]
#
# JACK keeps everything of a user's servers under /dev/shm: their sockets, their shared
# memory and semaphores, and libjack's metadata store (a Berkeley DB environment that
# every JACK client of the user joins, even one that finds no server). Test programs
# that run side by side start, stop and kill JACK servers; sharing that store, one
# program's server, starting as another's client joins the store, can leave it half made
# (every later client open then waits in libdb), and a client killed while it holds the
# store's lock blocks every later one for good. With a /dev/shm of its own, a program
# meets only its own servers and its own store, and leaves nothing behind; there, each
# of its tests starts with no store at all (support/test_main.cpp).
#
# The program always runs as the user who started the wrapper. Root makes the namespace as
# it is. Any other user makes it in a user namespace of its own, whose root mounts the
# tmpfs; the program then runs in a user namespace within that one which maps the user's
# own ids back, so it is that user there, not root: checks that need root skip, and
# files it gives to another user are refused as they are outside. Where neither can be
# made, the program runs as it is, and says so.
set -eu
case "${VELTORO_OWN_SHM:-}" in
inside)
    unset VELTORO_OWN_SHM
    if ! mount -t tmpfs -o mode=1777 veltoro-shm /dev/shm; then
        echo "with-own-shm: no tmpfs can be mounted here; $1 shares the system's /dev/shm" >&2
    fi
    exec "$@"
    ;;
inside-as-*)
    ids=${VELTORO_OWN_SHM#inside-as-}
    unset VELTORO_OWN_SHM
    if ! mount -t tmpfs -o mode=1777 veltoro-shm /dev/shm; then
        echo "with-own-shm: no tmpfs can be mounted here; $1 shares the system's /dev/shm" >&2
    fi
    exec unshare --user --map-user="${ids%:*}" --map-group="${ids#*:}" "$@"
    ;;
esac
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
    VELTORO_OWN_SHM=inside exec unshare --mount --propagation private "$0" "$@"
fi
ids="$(id -u):$(id -g)"
if unshare --map-root-user --mount --propagation private \
    unshare --user --map-user="${ids%:*}" --map-group="${ids#*:}" true 2>/dev/null; then
    VELTORO_OWN_SHM="inside-as-$ids" exec unshare --map-root-user --mount --propagation private "$0" "$@"
fi
echo "with-own-shm: no mount namespace can be made here; $1 shares the system's /dev/shm" >&2
exec "$@"
