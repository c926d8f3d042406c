#pragma once

#include "model/DatabaseError.h"

#include <QString>

// Writes a plain copy of a database that the older generation encrypted. SQLCipher
// and SQLite must never share a process (they export the same symbols), so the
// work is done by the SQLCipher command-line program, started with an argument
// list and given the key on its standard input. The key never appears on a
// command line, in a log or in an error text.
class LegacyDatabaseConverter {
public:
    explicit LegacyDatabaseConverter(QString program = QStringLiteral("sqlcipher"));

    enum class Outcome {
        converted,
        keyRejected, // no key, or the program found the file not a database with it
        failed, // the program is missing, failed otherwise, or the copy is unusable
    };

    // Exports `encryptedFile` (opened with `key`) to `plainFile` and gives the copy the
    // original's schema version; the copy is checked to open as a plain database.
    Outcome exportPlainCopy(
        const QString& encryptedFile, const QString& plainFile, const QString& key, DatabaseError* error) const;

private:
    QString program_;
};
