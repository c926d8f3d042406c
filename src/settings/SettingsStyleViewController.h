#pragma once

#include "settings/SocialProvider.h"
#include "ui/SettingsBaseViewController.h"
#include "ui/VeltoroThemeManager.h"

#include <QList>
#include <QPointer>

class DesktopAppearance;
class Form;
class SwitchRow;

// The style settings: the light or dark theme, whether the theme follows the desktop's
// light or dark appearance, and the application's icon among the alternate icons, some of
// which stay locked until a practice recording session scores 75 % or more. The form is
// built anew on every appearance and whenever the desktop's appearance changes, so both
// switches show the settings as they stand. The desktop's appearance is read from a
// DesktopAppearance (the process's own unless another is given).
class SettingsStyleViewController : public SettingsBaseViewController {
    Q_OBJECT
public:
    explicit SettingsStyleViewController(QWidget* parent = nullptr);
    explicit SettingsStyleViewController(DesktopAppearance& appearance, QWidget* parent = nullptr);

    // The "Use Device Settings" row of the form shown now, or none.
    QPointer<SwitchRow> userDeviceSettings;

    void setupThemeSection(Form& form);
    void setupIconSection(Form& form);

    // The icon groups with the locks as the score counter stands now.
    static QList<SocialProviders> iconGroups();

    // The desktop's light or dark appearance now.
    VeltoroThemeManager::InterfaceStyle interfaceStyle() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The desktop's appearance changed: the form is built again.
    void traitCollectionDidChange();

private:
    void buildForm();

    QPointer<DesktopAppearance> appearance_;
};
