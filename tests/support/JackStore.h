#pragma once

#include <QString>

// libjack's metadata store: a Berkeley DB environment in /dev/shm that every JACK client of a
// user joins at its open, even one that finds no server.
namespace JackStore {

// Whether /dev/shm is the test program's own (support/with-own-shm.sh mounted it): only then
// may a test remove or lock the store, which is otherwise every JACK program's of the user.
bool isTheTestsOwn();
// Removes the store (the next client makes a fresh one).
void remove();
// Leaves the store locked as a JACK program killed inside its open leaves it: a client
// (jack_lsp) is held by strace at the moment it opens the store's database, holding the
// database's lock, and killed there. Every later open of a client then waits without end.
// False, with why, where it cannot be done (the store is not the test's own, strace or
// jack_lsp are missing) or did not jam.
bool jam(QString* why);

} // namespace JackStore
