#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QString>
#include <memory>

// A file reached from a folder a name at a time, never through a link: the folder it sits
// in, held open, and its name there. What is done to the file afterwards goes through that
// folder (openat, renameat, unlinkat), so a folder on the way swapped for a link once the
// file was reached leads nowhere else.
struct ReachedFile {
    std::shared_ptr<const FileDescriptor> folder; // none when a folder on the way is gone
    QByteArray name; // one name, as the file system holds it
    QString path; // what it was reached as, for logs and results
};
