#pragma once

#include "model/SessionStore.h"
#include "model/SessionsSort.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Settings;

// What one session list shows: the rows directly inside its folder, grouped into
// titled sections for its order, and the header's texts. Every list screen owns one;
// it is rebuilt whole on each reload and never updated row by row.
class SessionListContents {
public:
    struct IndexPath {
        int section = 0;
        int row = 0;
        bool operator==(const IndexPath&) const = default;
    };

    // `folder` is a stored folder row, or an unsaved session with an empty path for
    // the top of the library.
    SessionListContents(SessionRef folder, SessionsSort sort, SessionStore& store, Settings& settings);
    SessionListContents(SessionRef folder, SessionsSort sort);

    const SessionRef& currentSession() const { return currentSession_; }
    SessionStore* store() const { return &store_; }
    SessionsSort sort() const { return sort_; }
    void setSort(SessionsSort sort) { sort_ = sort; }

    // The folder's path below the recordings folder ("" at the top, "A/B" deeper),
    // or nothing when the folder's stored name or path is refused: such a folder
    // lists no rows rather than the top of the library.
    std::optional<QString> folderKey() const;

    // Fetches the folder's rows, builds the sections and the header texts, then
    // calls the reload handler (the screen reloads its table there).
    void reloadSessions();
    void setReloadHandler(std::function<void()> handler) { reloadHandler_ = std::move(handler); }

    // Fills the sections from the folder's unsorted rows for the current order.
    void buildSections(const std::vector<SessionRef>& rows);

    const QStringList& sections() const { return sections_; }
    const std::vector<std::vector<SessionRef>>& sectionItems() const { return sectionItems_; }
    int rowCount() const;
    // The shown title of a section: its key in capitals, "FOLDER" for an empty key.
    QString sectionTitle(int section) const;

    // The header texts as the last reload left them.
    QString headerTitle() const { return headerTitle_; }
    QString headerCountText() const { return headerCountText_; }
    // Recounts the folder's rows and retitles the header.
    void updateHeader();
    static QString countText(qint64 folders, qint64 sessions);

    // Stores this list's order as the setting and reloads when it differs from
    // `previous`; true when it reloaded.
    bool updateSort(SessionsSort previous);
    QString sortButtonText() const { return sortButtonText(sort_); }
    static QString sortButtonText(SessionsSort sort);

    // Where the same stored object first appears in the sections.
    std::optional<IndexPath> indexPath(const Session* session) const;
    // Takes one row out; a section left empty goes with its key. True when the
    // section went too, false when only the row did (or nothing was there).
    bool removeRow(const IndexPath& indexPath);

private:
    SessionRef currentSession_;
    SessionsSort sort_;
    SessionStore& store_;
    Settings& settings_;
    QStringList sections_;
    std::vector<std::vector<SessionRef>> sectionItems_;
    QString headerTitle_;
    QString headerCountText_;
    std::function<void()> reloadHandler_;
};
