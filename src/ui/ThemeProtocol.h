#pragma once

#include <QMetaObject>
#include <functional>

class QObject;

// For views whose themed colours cannot be bound property by property: they re-apply
// them by hand in applyTheme() after every theme change.
class ThemeProtocol {
public:
    virtual ~ThemeProtocol();
    virtual void applyTheme() = 0;

    // Calls applyTheme() after every theme change from now on. Called once, when the
    // conformer is set up. The observer goes away with the conformer, so a theme change
    // never reaches a destroyed view.
    void observeThemeUpdates();
    // For owners that do not conform: calls perform with the owner after every theme
    // change, until the owner is destroyed.
    static void observeThemeUpdates(QObject* owner, std::function<void(QObject*)> perform);

private:
    QMetaObject::Connection themeConnection_;
};
