#pragma once

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in "xdg-email", alone on PATH while it lives, that records the arguments of each
// start. Without calling install() PATH holds no xdg-email at all.
class FakeXdgEmail {
public:
    FakeXdgEmail();
    ~FakeXdgEmail();
    FakeXdgEmail(const FakeXdgEmail&) = delete;
    FakeXdgEmail& operator=(const FakeXdgEmail&) = delete;

    // Puts the program on PATH.
    void install();
    // The arguments of every start so far (in no particular order), after waiting up to
    // a minute for at least count of them.
    QList<QStringList> waitForCalls(int count = 1) const;
    // A folder a test may use as a place nothing should ever be written to by a shell.
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};
