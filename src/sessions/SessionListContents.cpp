/*
 * Builds the sectioned contents of one session list. reloadSessions asks folderKey for the
 * folder's path below the recordings folder, fetches the rows stored directly under it, and hands
 * them to buildSections, which sorts and groups them for the chosen order into two parallel lists:
 * section keys and row vectors. updateHeader then counts the folder's folders and sessions for the
 * header texts, and the reload handler runs last so the screen reads finished state. sections_ and
 * sectionItems_ are index-aligned, and removeRow drops both together when a section empties.
 * updateSort saves the order in the settings before deciding whether to reload.
 */
#include "sessions/SessionListContents.h"

#include "model/FileUtilities.h"
#include "model/Paths.h"
#include "model/Settings.h"
#include "model/SettingsKey.h"

#include <QDate>
#include <QLocale>
#include <QMap>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

using Rows = std::vector<SessionRef>;

// Descending by an optional value; rows without one go last, ties keep their order.
template <typename Key> void sortDescending(Rows& rows, Key key)
{
    // The comparator answers "does a come before b". When b has no key, a comes first only if a
    // has one; when b has one, a must have a larger one. Keys 5, none, 7 end as 7, 5, none, and
    // equal keys compare false both ways, so the stable sort keeps their incoming order.
    std::stable_sort(rows.begin(), rows.end(), [&](const SessionRef& a, const SessionRef& b) {
        const auto ka = key(*a);
        const auto kb = key(*b);
        if (!kb)
            return bool(ka);
        return ka && *ka > *kb;
    });
}

void sortByDateDescending(Rows& rows)
{
    // Wrapping the date gives every row a key, so here no row is pushed to the end.
    sortDescending(rows, [](const Session& s) { return std::optional<QDateTime>(s.date); });
}

// As the database orders file names: case-folded composed names first, then the bytes.
void sortByFilename(Rows& rows)
{
    // The keys are worked out once per row rather than on every comparison.
    struct Keyed {
        QString folded;
        QByteArray bytes;
        SessionRef row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (SessionRef& row : rows) {
        // A missing name sorts as an empty string, ahead of every other name.
        const QString name = row->filename().value_or(QString());
        // Composing before case folding gives an accented name the same key whether it was stored
        // with a combining accent or a precomposed letter; the UTF-8 bytes then break ties, so
        // names that fold alike still get a fixed order.
        keyed.push_back(
            { name.normalized(QString::NormalizationForm_C).toCaseFolded(), name.toUtf8(), std::move(row) });
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.folded != b.folded)
            return a.folded < b.folded;
        return a.bytes < b.bytes;
    });
    // The rows were moved out into keyed above; this writes them back in sorted order into the
    // same slots.
    for (std::size_t i = 0; i < keyed.size(); ++i)
        rows[i] = std::move(keyed[i].row);
}

// The first grapheme of a name in capitals, so an emoji or a combining accent stays
// whole and a letter whose capital is longer ("ß" to "SS") still has one initial.
QString initialOf(const QString& filename)
{
    // Composing first makes the initial the same whether the name was stored composed or
    // decomposed, so both spellings land in one section.
    const QString composed = filename.normalized(QString::NormalizationForm_C);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, composed);
    // toNextBoundary gives -1 when there is no next boundary; the whole string is then taken.
    const qsizetype end = finder.toNextBoundary();
    return composed.left(end < 0 ? composed.size() : end).toUpper();
}

QString monthKey(int year, int month)
{
    // Day 1 only checks the year and month pair. An invalid pair gives an empty key, which
    // sectionTitle shows as its fallback title.
    const QDate date(year, month, 1);
    if (!date.isValid())
        return QString();
    // The current locale's long month name, a space, then the year.
    return QLocale().monthName(month, QLocale::LongFormat) + QLatin1Char(' ') + QString::number(year);
}

}

// The store and settings are held by reference and must outlive this object; nothing is fetched
// until reloadSessions.
SessionListContents::SessionListContents(SessionRef folder, SessionsSort sort, SessionStore& store, Settings& settings)
    : currentSession_(std::move(folder))
    , sort_(sort)
    , store_(store)
    , settings_(settings)
{
}

SessionListContents::SessionListContents(SessionRef folder, SessionsSort sort)
    : SessionListContents(std::move(folder), sort, SessionStore::shared(), Settings::shared())
{
}

std::optional<QString> SessionListContents::folderKey() const
{
    // A row with no file path has no key, so its list fetches no rows.
    const QString path = currentSession_->filePath();
    if (path.isEmpty())
        return std::nullopt;
    return relativePath(Paths::sessions(), path);
}

void SessionListContents::reloadSessions()
{
    // Cleared before the key is worked out, so a folder without a key is left with no stale rows.
    sections_.clear();
    sectionItems_.clear();
    const std::optional<QString> key = folderKey();
    // The query matches the stored path exactly, so it returns only direct children, never rows
    // deeper down.
    buildSections(key ? store_.sessions(DatabaseQuery().where(QStringLiteral("path"), *key)) : Rows());
    // The header comes after the sections and the handler comes last, so the table reloads from
    // complete state.
    updateHeader();
    if (reloadHandler_)
        reloadHandler_();
}

void SessionListContents::buildSections(const std::vector<SessionRef>& unsorted)
{
    sections_.clear();
    sectionItems_.clear();
    // A copy, so the caller's vector keeps its order.
    Rows rows = unsorted;
    switch (sort_) {
    case SessionsSort::date: {
        sortByDateDescending(rows);
        int lastYear = 0;
        int lastMonth = 0;
        for (const SessionRef& row : rows) {
            const QDate day = row->date.date();
            // With rows newest first, each month's rows are contiguous. A new section opens at
            // every change of year or month, and the empty() test opens the first one whatever
            // lastYear and lastMonth hold.
            if (sectionItems_.empty() || day.year() != lastYear || day.month() != lastMonth) {
                lastYear = day.year();
                lastMonth = day.month();
                sections_.append(monthKey(lastYear, lastMonth));
                sectionItems_.emplace_back();
            }
            sectionItems_.back().push_back(row);
        }
        break;
    }
    case SessionsSort::name: {
        // Rows with no filename or an empty one are left out of this order entirely, so rowCount
        // can be smaller than the number of rows fetched.
        Rows named;
        for (const SessionRef& row : rows) {
            if (row->filename() && !row->filename()->isEmpty())
                named.push_back(row);
        }
        sortByFilename(named);
        // Within each key the rows keep the sortByFilename order, because they are appended in
        // that order.
        QMap<QString, Rows> byInitial; // ascending by character code
        for (const SessionRef& row : named)
            byInitial[initialOf(*row->filename())].push_back(row);
        for (auto it = byInitial.begin(); it != byInitial.end(); ++it) {
            sections_.append(it.key());
            sectionItems_.push_back(std::move(it.value()));
        }
        break;
    }
    case SessionsSort::size:
        // Rows without a size go last; the single section holds every row.
        sortDescending(rows, [](const Session& s) { return s.fileSize; });
        sections_.append(QStringLiteral("File Size"));
        sectionItems_.push_back(std::move(rows));
        break;
    case SessionsSort::type: {
        // Date order first, so each type's section lists its newest rows first. Each type rescans
        // every row, and the sections follow the order distinctTypes returns.
        sortByDateDescending(rows);
        for (const QString& type : SessionStore::distinctTypes(rows)) {
            Rows ofType;
            for (const SessionRef& row : rows) {
                if (SessionStore::typeOf(*row) == type)
                    ofType.push_back(row);
            }
            sections_.append(type);
            sectionItems_.push_back(std::move(ofType));
        }
        break;
    }
    case SessionsSort::score: {
        // Rows without data have no score and sink to the end.
        sortDescending(rows,
            [](const Session& s) { return s.data ? std::optional<double>(s.data->percentInTune) : std::nullopt; });
        Rows sessions;
        Rows folders;
        // First pass: scored non-folders in score order. The second pass then adds unscored
        // non-folders after them and collects every folder, each kept in its sorted order.
        for (const SessionRef& row : rows) {
            if (!row->isDirectory && row->data)
                sessions.push_back(row);
        }
        for (const SessionRef& row : rows) {
            if (!row->isDirectory && !row->data)
                sessions.push_back(row);
            else if (row->isDirectory)
                folders.push_back(row);
        }
        // An empty group gets no section, so a folder with no rows shows no sections at all.
        if (!sessions.empty()) {
            sections_.append(QStringLiteral("Session"));
            sectionItems_.push_back(std::move(sessions));
        }
        if (!folders.empty()) {
            sections_.append(QStringLiteral("Folder"));
            sectionItems_.push_back(std::move(folders));
        }
        break;
    }
    }
}

// Sums the rows across all sections, so rows dropped by the name order are not counted.
int SessionListContents::rowCount() const
{
    int count = 0;
    for (const Rows& rows : sectionItems_)
        count += int(rows.size());
    return count;
}

QString SessionListContents::sectionTitle(int section) const
{
    // An index out of range gives an empty title rather than failing.
    if (section < 0 || section >= sections_.size())
        return QString();
    const QString& key = sections_[section];
    // For example, the key "File Size" is shown as "FILE SIZE".
    return (key.isEmpty() ? QStringLiteral("Folder") : key).toUpper();
}

void SessionListContents::updateHeader()
{
    qint64 folders = 0;
    qint64 sessions = 0;
    // With no key both counts stay 0, giving "0 Folders, 0 Sessions".
    if (const std::optional<QString> key = folderKey()) {
        DatabaseQuery inFolder;
        inFolder.where(QStringLiteral("path"), *key);
        // The query is copied so that the isDirectory condition stays out of inFolder, which is
        // used next. For 7 rows with 2 folders the header reads "2 Folders, 5 Sessions".
        folders = store_.count(DatabaseQuery(inFolder).where(QStringLiteral("isDirectory"), true));
        sessions = store_.count(inFolder) - folders;
    }
    headerCountText_ = countText(folders, sessions);
    headerTitle_ = currentSession_->displayName();
}

QString SessionListContents::countText(qint64 folders, qint64 sessions)
{
    // Only exactly 1 is singular: countText(1, 0) gives "1 Folder, 0 Sessions".
    return QString::number(folders) + (folders == 1 ? QStringLiteral(" Folder, ") : QStringLiteral(" Folders, "))
        + QString::number(sessions) + (sessions == 1 ? QStringLiteral(" Session") : QStringLiteral(" Sessions"));
}

bool SessionListContents::updateSort(SessionsSort previous)
{
    // The order is saved both in memory and in the defaults store, even when it has not changed.
    settings_.sessionSort = sort_;
    settings_.defaults.set(SettingsKey::sessionSort, sort_.rawValue());
    // The caller passes the order that was in force before setSort; when it matches, no reload
    // happens.
    if (sort_ == previous)
        return false;
    reloadSessions();
    return true;
}

QString SessionListContents::sortButtonText(SessionsSort sort)
{
    // U+25BC, a down-pointing triangle, is appended to each label.
    static const QString triangle = QString(QChar(0x25BC));
    switch (sort) {
    case SessionsSort::date:
        return QStringLiteral("Date ") + triangle;
    case SessionsSort::name:
        return QStringLiteral("Name ") + triangle;
    case SessionsSort::size:
        return QStringLiteral("Size ") + triangle;
    case SessionsSort::type:
        return QStringLiteral("Type ") + triangle;
    case SessionsSort::score:
        return QStringLiteral("Score ") + triangle;
    }
    // Reached only for a value outside the five listed orders.
    return QString();
}

std::optional<SessionListContents::IndexPath> SessionListContents::indexPath(const Session* session) const
{
    for (std::size_t s = 0; s < sectionItems_.size(); ++s) {
        for (std::size_t r = 0; r < sectionItems_[s].size(); ++r) {
            // Matches by pointer identity, not by equal contents; the first match wins.
            if (sectionItems_[s][r].get() == session)
                return IndexPath { int(s), int(r) };
        }
    }
    return std::nullopt;
}

bool SessionListContents::removeRow(const IndexPath& indexPath)
{
    // Both indices are bounds-checked before anything is erased.
    if (indexPath.section < 0 || std::size_t(indexPath.section) >= sectionItems_.size())
        return false;
    auto& rows = sectionItems_[std::size_t(indexPath.section)];
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= rows.size())
        return false;
    rows.erase(rows.begin() + indexPath.row);
    // The section still has rows, so the caller removes just the row.
    if (!rows.empty())
        return false;
    sectionItems_.erase(sectionItems_.begin() + indexPath.section);
    // The key goes too, so keys and rows stay aligned.
    if (indexPath.section < sections_.size())
        sections_.removeAt(indexPath.section);
    return true;
}
