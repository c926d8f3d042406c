#pragma once

// Keeps the recordings folder and the Session rows in step: takes over the older
// "recordings" folder, creates "Sessions" when missing, gives every recording and
// folder on disk without a row a new one, and removes rows without statistics
// whose file is gone. Runs on the main thread; never fails to its caller.
class MigrationService {
public:
    MigrationService() = delete;

    static void migrate();
};
