#pragma once

#include <QString>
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

    // Copies into `target` (a newly made database of the current schema) what can be read
    // of `damagedFile`; its "-wal" beside it is read as well. Never fails: what cannot be
    // read is not there.
    static Counts salvage(const QString& damagedFile, Database& target);
};
