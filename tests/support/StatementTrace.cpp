/*
 * Hooks SQLite's tracing to log each statement run. A start event opens a Run and pushes the
 * statement onto the open list, row events count rows against the newest open run of that
 * statement, and the profile event fills in the step count and closes it. open_ and openRun_ stay
 * parallel: entry i holds a statement and the index of its Run in runs_. The static helpers read a
 * statement's query plan through EXPLAIN QUERY PLAN.
 */
#include "support/StatementTrace.h"

#include "model/Database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

StatementTrace::StatementTrace(Database& database)
    : handle_(database.connection().getHandle())
{
    sqlite3_trace_v2(
        handle_, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, &StatementTrace::callback, this);
}

// A mask of 0 removes the hook, so SQLite no longer calls back with this pointer.
StatementTrace::~StatementTrace() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }

int StatementTrace::callback(unsigned type, void* context, void* statement, void*)
{
    auto* trace = static_cast<StatementTrace*>(context);
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    auto find = [&]() -> Run* {
        // Searches newest first, so the latest open run of the statement is the one found.
        for (size_t i = trace->open_.size(); i-- > 0;) {
            if (trace->open_[i] == stmt)
                return &trace->runs_[trace->openRun_[i]];
        }
        return nullptr;
    };
    switch (type) {
    case SQLITE_TRACE_STMT:
        // The counter of a cached statement goes on from its last run: start from zero.
        sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
        trace->runs_.push_back({ QString::fromUtf8(sqlite3_sql(stmt)), 0, 0 });
        trace->open_.push_back(stmt);
        trace->openRun_.push_back(trace->runs_.size() - 1);
        break;
    case SQLITE_TRACE_ROW:
        if (Run* run = find())
            ++run->rows;
        break;
    case SQLITE_TRACE_PROFILE:
        for (size_t i = trace->open_.size(); i-- > 0;) {
            if (trace->open_[i] != stmt)
                continue;
            // Read without resetting; the pair at i then leaves both vectors together, so they
            // stay parallel.
            trace->runs_[trace->openRun_[i]].steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0);
            trace->open_.erase(trace->open_.begin() + qsizetype(i));
            trace->openRun_.erase(trace->openRun_.begin() + qsizetype(i));
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

std::vector<StatementTrace::Run> StatementTrace::runsOf(const QString& text) const
{
    std::vector<Run> found;
    for (const Run& run : runs_) {
        if (run.sql.contains(text))
            found.push_back(run);
    }
    return found;
}

QStringList StatementTrace::queryPlan(Database& database, const QString& sql)
{
    QStringList lines;
    SQLite::Statement plan(database.connection(), "EXPLAIN QUERY PLAN " + sql.toStdString());
    // Column 3 of EXPLAIN QUERY PLAN is the plan line's text.
    while (plan.executeStep())
        lines.append(QString::fromUtf8(plan.getColumn(3).getText()));
    return lines;
}

QStringList StatementTrace::tableScans(Database& database, const QString& sql)
{
    QStringList scans;
    for (const QString& line : queryPlan(database, sql)) {
        // "SCAN Session" is kept; "SCAN t USING COVERING INDEX i" is dropped because it reads
        // through an index.
        if (line.startsWith(QLatin1String("SCAN ")) && !line.contains(QLatin1String("INDEX")))
            scans.append(line);
    }
    return scans;
}
