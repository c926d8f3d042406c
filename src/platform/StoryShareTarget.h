#pragma once

#include <QDateTime>
#include <QString>

// The application that receives a movie as a story: whether it can be opened here, and the
// hand-off itself. The movie goes to the target directly, never through the general
// clipboard. A desktop has no such application, so the default target answers no.
class StoryShareTarget {
public:
    struct Story {
        QString moviePath;
        QString backgroundTopColor;
        QString backgroundBottomColor;
        QString contentURL; // the application's own page, may be empty
        QDateTime expiry; // after this the target drops the story
    };

    virtual ~StoryShareTarget() = default;
    virtual bool canOpen() const = 0;
    virtual void share(const Story& story) = 0;

    // The target in use (never null: the one that cannot be opened by default).
    static StoryShareTarget& current();
    // nullptr restores the default.
    static void setCurrent(StoryShareTarget* target);

    // The UserDefaults key of the content address handed with a story (empty by default).
    static const QString contentURLKey;
    static QString contentURL();
};
