#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// A socket lock file held by this process, as by a running instance that cannot listen,
// with a note anyone running as the user could have written in its place: 204 lines with
// terminal escapes. Whoever quotes it should show only "cannot listen ESC[2JESC[31mhereBEL",
// cleaned (quotedLine()).
class HostileHolderNote {
public:
    explicit HostileHolderNote(const QString& lockPath)
        : descriptor_(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        QByteArray note = "cannot listen \x1b[2J\x1b[31mhere\x07";
        for (int line = 0; line < 204; ++line)
            note += "\nline " + QByteArray::number(line) + "\x1b]0;title\x07";
        held_ = descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0
            && ::pwrite(descriptor_, note.constData(), size_t(note.size()), 0) == note.size();
    }
    ~HostileHolderNote()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    HostileHolderNote(const HostileHolderNote&) = delete;
    HostileHolderNote& operator=(const HostileHolderNote&) = delete;

    bool held() const { return held_; }
    // The note's first line as a message quotes it, control characters replaced.
    static QString quotedLine()
    {
        return QString("cannot listen %1[2J%1[31mhere%1").arg(QChar(QChar::ReplacementCharacter));
    }

private:
    int descriptor_;
    bool held_ = false;
};
