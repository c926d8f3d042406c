#include "platform/StoryShareTarget.h"

#include "platform/UserDefaults.h"

namespace {

class NoStoryShareTarget : public StoryShareTarget {
public:
    bool canOpen() const override { return false; }
    void share(const Story&) override { }
};

StoryShareTarget* installed = nullptr;

} // namespace

const QString StoryShareTarget::contentURLKey = QStringLiteral("storyContentURL");

StoryShareTarget& StoryShareTarget::current()
{
    static NoStoryShareTarget none;
    return installed ? *installed : none;
}

void StoryShareTarget::setCurrent(StoryShareTarget* target) { installed = target; }

QString StoryShareTarget::contentURL() { return UserDefaults::standard().string(contentURLKey).value_or(QString()); }
