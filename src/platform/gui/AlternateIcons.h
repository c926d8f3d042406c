#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

class UserDefaults;

// The application's alternate icons. The icons it declares are the pictures in the
// resources' "images/app-icons" folder, each under its name. Choosing one makes it the
// window icon of every window and keeps its name, so that start-up can apply it again;
// choosing none goes back to the primary icon. The launcher's icon (the .desktop file's)
// stays the primary one: a running program cannot change it.
//
// Main thread only.
class AlternateIcons {
public:
    // What a change reports: none on success, else a description of the error.
    using Completion = std::function<void(const std::optional<QString>& error)>;

    static constexpr const char* storageKey = "alternateIconName";

    explicit AlternateIcons(UserDefaults& defaults);
    static AlternateIcons& shared();

    // Always: every desktop shows window icons.
    bool supportsAlternateIcons() const { return true; }

    // The chosen icon's name; none while the primary icon is in use.
    std::optional<QString> alternateIconName() const;

    // Changes the icon, reporting at once. An undeclared name fails and changes nothing.
    void setAlternateIconName(const std::optional<QString>& name, const Completion& completion);

    // At start-up: the stored choice becomes the window icon again (nothing when none is
    // stored or it is no longer declared).
    void applyStoredIcon();

    // The picture of a declared icon, or a null icon when the name is not declared.
    static QIcon icon(const QString& name);
    // The same picture drawn at a size, for views that show it.
    static QPixmap pixmap(const QString& name, const QSize& size);
    static bool isDeclared(const QString& name);

private:
    UserDefaults& defaults_;
};
