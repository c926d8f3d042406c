#include "support/FakeXdgEmail.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

FakeXdgEmail::FakeXdgEmail()
    : savedPath_(qgetenv("PATH"))
{
    QDir(dir_.path()).mkpath("bin");
    QDir(dir_.path()).mkpath("calls");
    qputenv("PATH", QFile::encodeName(dir_.filePath("bin")));
}

FakeXdgEmail::~FakeXdgEmail() { qputenv("PATH", savedPath_); }

void FakeXdgEmail::install()
{
    const QString script = dir_.filePath("bin/xdg-email");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Each argument ends with a NUL byte, so texts with line breaks arrive whole; the file
    // appears complete or not at all.
    file.write("#!/bin/sh\n"
               "calls='"
        + QFile::encodeName(dir_.filePath("calls"))
        + "'\n"
          "printf '%s\\0' \"$@\" > \"$calls/.$$\" && /bin/mv \"$calls/.$$\" \"$calls/$$\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QList<QStringList> FakeXdgEmail::waitForCalls(int count) const
{
    const QDir calls(dir_.filePath("calls"));
    // The start is a detached process and a shell: on a busy machine it can take seconds to
    // write its file, so the bound is one only a call that never comes reaches.
    const QDeadlineTimer deadline(60000);
    while (int(calls.entryList(QDir::Files).size()) < count && !deadline.hasExpired())
        QThread::msleep(10);
    QList<QStringList> result;
    for (const QString& name : calls.entryList(QDir::Files)) {
        QFile file(calls.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments.append(QString::fromUtf8(argument));
        arguments.removeLast(); // after the last NUL
        result.append(arguments);
    }
    return result;
}
