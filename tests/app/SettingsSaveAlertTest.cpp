// Settings that can no longer be saved are told on screen, once: a settings file just
// under the size a start reads, to which the changes of this run no longer fit.
#include "app/SettingsSaveAlert.h"

#include "platform/UserDefaults.h"
#include "support/RecordingAlertPresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SettingsSaveAlert, SettingsThatCannotBeSavedAreToldOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    const QByteArray start = R"({"padding":{"string":")";
    const QByteArray document = start + QByteArray(UserDefaults::maximumFileSize - 10 - start.size() - 3, 'x') + "\"}}";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.contains("padding"));
    const SettingsSaveAlert watching(defaults);
    RecordingAlertPresenter presenter;

    for (int tempo : { 80, 90, 100 }) {
        defaults.set("tempo", tempo);
        EXPECT_FALSE(defaults.synchronize());
    }
    ASSERT_EQ(presenter.alerts.size(), 1u);
    const Alert& alert = presenter.alerts[0];
    EXPECT_EQ(alert.title, "Settings Cannot Be Saved");
    EXPECT_EQ(alert.message,
        "Veltoro cannot save your settings in “" + path
            + "”: they would take more than 1 MiB. Changes you make now last only until Veltoro quits.");
    ASSERT_EQ(alert.actions.size(), 1u);
    EXPECT_EQ(alert.actions[0].title, "Ok");
    EXPECT_EQ(alert.actions[0].style, Alert::ActionStyle::Cancel);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), document) << "the file that was read stays as it was";
}

} // namespace
