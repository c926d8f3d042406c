/*
 * Keeps the installed share target in a file-local pointer and falls back to a static target that
 * cannot open and ignores shares; the content address comes from the standard UserDefaults.
 */
#include "platform/StoryShareTarget.h"

#include "platform/UserDefaults.h"

namespace {

class NoStoryShareTarget : public StoryShareTarget {
public:
    bool canOpen() const override { return false; }
    void share(const Story&) override { }
};

StoryShareTarget* installedShareTarget = nullptr;

} // namespace

const QString StoryShareTarget::contentURLKey = QStringLiteral("storyContentURL");

StoryShareTarget& StoryShareTarget::current()
{
    static NoStoryShareTarget none;
    return installedShareTarget ? *installedShareTarget : none;
}

void StoryShareTarget::setCurrent(StoryShareTarget* target) { installedShareTarget = target; }

// A missing key, or an entry that is not a string, gives an empty address.
QString StoryShareTarget::contentURL() { return UserDefaults::standard().string(contentURLKey).value_or(QString()); }
