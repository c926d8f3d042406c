#pragma once

#include "platform/gui/CustomRow.h"
#include "platform/gui/FormCell.h"

#include <QLabel>
#include <QPointer>
#include <optional>

namespace Ui {
class SettingsFooterCell;
}

// The last row of the settings form: the version text above the looping picture "group",
// which plays while it is shown and rests, paused, while it is out of view.
class SettingsFooterCell : public FormContentCell {
    Q_OBJECT
public:
    explicit SettingsFooterCell(QWidget* parent = nullptr);
    ~SettingsFooterCell() override;

    QPointer<QLabel> versionLabel;
    QPointer<QLabel> bassImageView;

    // The one-time set-up: no highlight, the themed label, the version text and the
    // animation.
    void setup();
    // "v" + version + "." + build; none when either is missing, so the label keeps the
    // interface file's text.
    static std::optional<QString> versionText(
        const std::optional<QString>& shortVersion, const std::optional<QString>& bundleVersion);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void playWhileShown(bool shown);

    std::unique_ptr<Ui::SettingsFooterCell> ui_;
};
