#pragma once

#include "model/DatabaseError.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class Database;

// Salvages the rows of a damaged database file into a fresh one: what SQLite can still read
// of each table, row by row, stepping over pages it cannot read. The damaged file (and its
// write-ahead log) is only ever read, through a private copy; a header whose first bytes
// were overwritten is put right in that copy. Rows that point at rows that were lost are
// let go (a score without its session, notes without their score).
class DatabaseRecovery {
public:
    DatabaseRecovery() = delete;

    struct Counts {
        qint64 sessions = 0; // recordings, folders left out
        qint64 scoredSessions = 0; // of those, the ones with their score and statistics
        qint64 practiceDays = 0;
        qint64 rows = 0; // every row salvaged, of every table
    };

    struct Outcome {
        Counts counts;
        // Why less was read than the file holds, when the cause lies outside it: there was
        // no room for the private copy it is read through. Empty otherwise.
        QString shortfall;
        // Writing into the target failed (a full disk, say): what it holds is incomplete.
        DatabaseError failure;
    };

    // Copies into `target` (a newly made database of the current schema) what can be read
    // of `damagedFile`; its "-wal" beside it is read as well. What cannot be read is not
    // there. The private copy goes to the first of `scratchFolders` with room for it.
    static Outcome salvage(const QString& damagedFile, Database& target, const QStringList& scratchFolders);

    // What a database file holds, read without writing anything beside it (no journal, no
    // lock, its log unread); a table that cannot be read counts none. `rows` is left 0.
    static Counts count(const QString& file);
    // The same of an open database.
    static Counts count(Database& database);
};
