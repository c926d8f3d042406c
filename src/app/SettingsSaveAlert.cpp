/*
 * Watches the settings store for a failed write and presents a single notice naming the file and
 * the reason. The connection is cut at the first failure, so later failures stay silent, and it is
 * cut again on destruction.
 */
#include "app/SettingsSaveAlert.h"

#include "platform/UserDefaults.h"

SettingsSaveAlert::SettingsSaveAlert(UserDefaults& defaults)
{
    connection_ = QObject::connect(&defaults, &UserDefaults::writeFailed, [this, &defaults](const QString& reason) {
        QObject::disconnect(connection_);
        AlertPresenter::current().present(alert(defaults.filePath(), reason));
    });
}

SettingsSaveAlert::~SettingsSaveAlert() { QObject::disconnect(connection_); }

Alert SettingsSaveAlert::alert(const QString& file, const QString& reason)
{
    return Alert::notice(QStringLiteral("Settings Cannot Be Saved"),
        QStringLiteral("Veltoro cannot save your settings in “%1”: %2. Changes you make now last only "
                       "until Veltoro quits.")
            .arg(file, reason));
}
