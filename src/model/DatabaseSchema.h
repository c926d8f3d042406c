#pragma once

#include "model/PracticeTracker.h"
#include "model/PracticeTrackerStreak.h"
#include "model/Session.h"
#include "model/SessionData.h"

#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

// The tables of the database file and how each stored type maps to its row.
// Values travel as QVariant lists in column order; dates are milliseconds since
// the epoch, Booleans 0 or 1, absent optionals NULL.
class DatabaseSchema {
public:
    static constexpr int currentVersion = 1;

    enum class Kind { text, optionalText, integer, optionalInteger, real, boolean, date, link };

    struct Column {
        const char* name;
        Kind kind;
    };

    // Creates every missing table and index; adds the columns that schema version 1
    // introduced to tables of an older file.
    static void createOrUpgradeTables(SQLite::Database& db);
    // Indexes of the current tables; run at every opening, inside its transaction.
    static void createIndexes(SQLite::Database& db);
    static bool hasAnyTable(SQLite::Database& db);
    // The first stored column this version reads that a table of the file lacks
    // ("Session.filename"), or none.
    static std::optional<QString> missingColumn(SQLite::Database& db);
    // The columns of each table as this version writes them, by table name.
    static const std::vector<std::pair<const char*, std::vector<Column>>>& tables();

    // The columns of NoteHistory rows after their owner and position.
    static const std::vector<Column>& noteHistoryColumns();
    static QVariantList values(const NoteHistory& note);
    static NoteHistory noteHistory(const QVariantList& values);
};

template <class T> struct StoredType;

template <> struct StoredType<Session> {
    static constexpr const char* table = "Session";
    static const std::vector<DatabaseSchema::Column>& columns();
    static QVariantList values(const Session& session);
    static Session make(const QVariantList& values);
    static const QString& key(const Session& session) { return session.id; }
};

template <> struct StoredType<SessionData> {
    static constexpr const char* table = "SessionData";
    static const std::vector<DatabaseSchema::Column>& columns();
    static QVariantList values(const SessionData& data);
    static SessionData make(const QVariantList& values);
    static const QString& key(const SessionData& data) { return data.id; }
};

template <> struct StoredType<PracticeTracker> {
    static constexpr const char* table = "PracticeTracker";
    static const std::vector<DatabaseSchema::Column>& columns();
    static QVariantList values(const PracticeTracker& day);
    static PracticeTracker make(const QVariantList& values);
    static const QString& key(const PracticeTracker& day) { return day.id; }
};

template <> struct StoredType<PracticeTrackerStreak> {
    static constexpr const char* table = "PracticeTrackerStreak";
    static const std::vector<DatabaseSchema::Column>& columns();
    static QVariantList values(const PracticeTrackerStreak& streak);
    static PracticeTrackerStreak make(const QVariantList& values);
    static const QString& key(const PracticeTrackerStreak& streak) { return streak.id; }
};
