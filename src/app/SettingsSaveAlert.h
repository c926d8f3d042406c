#pragma once

#include "platform/AlertPresenter.h"

#include <QMetaObject>

class UserDefaults;

// Tells the musician, once while it lives, that the settings can no longer be saved (the
// file would outgrow what a start reads, its folder cannot be written, the disk is full):
// changes then last only until Veltoro quits, and they should know before they make them.
class SettingsSaveAlert {
public:
    explicit SettingsSaveAlert(UserDefaults& defaults);
    ~SettingsSaveAlert();
    SettingsSaveAlert(const SettingsSaveAlert&) = delete;
    SettingsSaveAlert& operator=(const SettingsSaveAlert&) = delete;

    // The alert for the settings file at `file`, which failed for `reason`.
    static Alert alert(const QString& file, const QString& reason);

private:
    QMetaObject::Connection connection_;
};
