#pragma once

#include "model/SessionData.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One row of the session library: a recording file or a folder of recordings.
class Session {
public:
    QString name;
    QDateTime date = QDateTime::currentDateTime();
    double duration = 0;
    // Folder holding this row, relative to the recordings folder; empty at the top.
    QString path;
    bool isDirectory = false;
    std::optional<SessionData> data;
    QString type;
    std::optional<qint64> fileSize;
    bool isPlaying = false; // in memory only
    QString id;

    // True for a copy read from the database.
    bool isManaged = false;

    // A live object (SessionStore) whose row has been deleted; its fields keep their
    // last values. Plain copies never become invalid by themselves.
    bool isInvalidated() const { return invalidated_; }
    void markInvalidated() { invalidated_ = true; }

    const std::optional<QString>& filename() const { return filename_; }
    // Also decides the row's kind: no name or a name without extension is a folder;
    // a name with an extension sets `type` and leaves `isDirectory` as it was.
    void setFilename(std::optional<QString> filename);

    // Where the row lies on disk below the recordings folder, or an empty text when
    // the stored name or folder would lead outside it ("..", "/", empty parts).
    QString filePath() const;
    QString filePath(const QString& recordingsFolder) const;

    // The name every screen shows: the last component of filePath(); a recording
    // loses its extension, a folder keeps its whole name ("Etudes 2.1"). A row whose
    // stored name would lead outside the recordings folder shows its stored name.
    QString displayName() const;
    QString displayName(const QString& recordingsFolder) const;

    // Whether this row lies inside `folder` on disk: directly in it, or (recursive) at
    // any depth below it. Paths are compared component by component, so "Scales 2"
    // is not inside "Scales"; a folder is never inside itself, and a row or folder
    // whose path is refused (empty filePath()) is inside nothing and holds nothing.
    bool isInside(const Session& folder, bool recursive) const;

    // A single file or folder name that stays inside its folder.
    static bool isSafeName(const QString& name);
    // A relative folder path of safe names joined by "/" (empty for the top folder).
    static bool isSafeRelativePath(const QString& path);

    bool operator==(const Session& other) const
    {
        return name == other.name && date == other.date && duration == other.duration && filename_ == other.filename_
            && path == other.path && isDirectory == other.isDirectory && data == other.data && type == other.type
            && fileSize == other.fileSize && id == other.id;
    }

private:
    std::optional<QString> filename_;
    bool invalidated_ = false;
};
