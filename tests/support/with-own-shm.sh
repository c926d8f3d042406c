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
set -eu
if [ "${VELTORO_OWN_SHM:-}" != inside ]; then
    user=
    [ "$(id -u)" -eq 0 ] || user=--map-root-user
    VELTORO_OWN_SHM=inside exec unshare $user --mount --propagation private "$0" "$@"
fi
unset VELTORO_OWN_SHM
mount -t tmpfs -o mode=1777 veltoro-shm /dev/shm
exec "$@"
