#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class Database;
struct sqlite3;
struct sqlite3_stmt;

// Records every statement a database connection runs while it lives: its SQL at each run,
// and, when it ends, how many rows it stepped through and how many it gave back. Installs
// the connection's trace hook, and removes it again when it goes.
class StatementTrace {
public:
    struct Run {
        QString sql;
        qint64 steps = 0; // virtual machine steps: grows with every row the statement visits
        qint64 rows = 0; // rows handed back
    };

    explicit StatementTrace(Database& database);
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    const std::vector<Run>& runs() const { return runs_; }
    // The runs whose SQL contains the text.
    std::vector<Run> runsOf(const QString& text) const;
    void clear() { runs_.clear(); }

    // The lines of EXPLAIN QUERY PLAN for a statement of the connection ("SEARCH t USING
    // INDEX …", "SCAN Session", …).
    static QStringList queryPlan(Database& database, const QString& sql);
    // The plan's lines that read a table row by row without an index.
    static QStringList tableScans(Database& database, const QString& sql);

private:
    static int callback(unsigned type, void* context, void* statement, void* detail);

    sqlite3* handle_;
    std::vector<Run> runs_;
    std::vector<sqlite3_stmt*> open_; // statements started and not yet ended, by run
    std::vector<size_t> openRun_;
};
