#pragma once

#include <QString>

// The first path in the folder that names nothing yet, neither on the disk nor among the
// files in progress: the name itself, else the name with " (1)", " (2)", … before its
// extension ("Session (2).m4a"). Nothing is reserved: the test is made once per
// candidate, now.
QString uniqueFilePath(const QString& fileName, const QString& folder);
// The same for a new recording in a folder of the recordings folder: a name that a stored
// session still holds (its file gone, its statistics kept) is taken too, as one place has
// one session.
QString uniqueRecordingPath(const QString& fileName, const QString& folder);

// The part of a path below a base folder, compared component by component
// ("A/B"); empty for the base itself and for a path that is not below the base.
QString relativePath(const QString& base, const QString& path);
