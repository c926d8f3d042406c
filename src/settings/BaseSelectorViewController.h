#pragma once

#include "platform/gui/SelectorViewController.h"
#include "settings/SettingsBaseViewController.h"

// The base of the option lists that push rows of the settings forms open: the settings
// header and footer rules with 12-point section titles. It installs no row defaults and
// themes nothing of its own; the forms that open it and its subclasses do.
template <typename T> class BaseSelectorViewController : public SelectorViewController<T> {
public:
    static constexpr int headerTitlePointSize = 12;

    explicit BaseSelectorViewController(QWidget* parent = nullptr)
        : SelectorViewController<T>(parent)
    {
    }

    QWidget* viewForHeader(TableView*, int section) override
    {
        FormSection* shown = this->form() ? this->form()->section(section) : nullptr;
        return makeSettingsHeaderView(shown ? shown->headerTitle() : QString(), section, headerTitlePointSize);
    }
    qreal heightForFooter(TableView* tableView, int section) override
    {
        return settingsFooterHeight(*this, tableView, section);
    }
};
