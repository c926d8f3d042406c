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
# The namespace is made as the user is (root keeps being root), else in a user namespace
# of its own; where neither can be made, the program runs as it is, and says so.
set -eu
if [ "${VELTORO_OWN_SHM:-}" != inside ]; then
    for user in "" --map-root-user; do
        if unshare $user --mount --propagation private true 2>/dev/null; then
            VELTORO_OWN_SHM=inside exec unshare $user --mount --propagation private "$0" "$@"
        fi
    done
    echo "with-own-shm: no mount namespace can be made here; $1 shares the system's /dev/shm" >&2
    exec "$@"
fi
unset VELTORO_OWN_SHM
if ! mount -t tmpfs -o mode=1777 veltoro-shm /dev/shm; then
    echo "with-own-shm: no tmpfs can be mounted here; $1 shares the system's /dev/shm" >&2
fi
exec "$@"
