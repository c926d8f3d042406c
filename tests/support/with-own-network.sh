#!/bin/sh
# Runs a test program in a network namespace of its own, with only loopback up: the
# programs that switch the network tempo session on send nothing beyond this machine.
#   with-own-network.sh PROGRAM [ARGUMENTS...]
#
# Root makes the namespace as it is; any other user in a user namespace of its own. Where
# neither can be made, the program is not run, and the exit code 77 tells ctest it was
# skipped.
set -eu
for user in "" --map-root-user; do
    if unshare $user --net true 2>/dev/null; then
        exec unshare $user --net sh -c 'ip link set lo up && exec "$0" "$@"' "$@"
    fi
done
echo "with-own-network: no network namespace can be made here; $1 is skipped (it needs a network of its own)" >&2
exit 77
