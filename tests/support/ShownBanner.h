#pragma once

#include "platform/gui/BannerPresenter.h"
#include "platform/gui/BannerWindow.h"
#include "platform/gui/NotificationMessageView.h"
#include "support/ShownText.h"

#include <QString>

// The message banner on screen, as the musician reads it (empty when none shows).
struct ShownBanner {
    QString title;
    QString description;

    static ShownBanner now()
    {
        BannerWindow* banner = BannerPresenter::shared().currentWindow();
        auto* message = banner ? qobject_cast<NotificationMessageView*>(banner->view()) : nullptr;
        if (!message)
            return {};
        return { shownText(message->titleLabel()), shownText(message->descriptionLabel()) };
    }
};
