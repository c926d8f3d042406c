#pragma once

#include "platform/gui/CustomRow.h"
#include "platform/gui/FormCell.h"
#include "ui/RotatingButton.h"

#include <QLabel>
#include <QPointer>
#include <QSequentialAnimationGroup>
#include <functional>
#include <memory>
namespace Ui {
class SettingsAboutCell;
}

// The about card: a picture, a title and a subtitle, and five buttons that call the
// callbacks the settings form installs. Its texts and picture come from the interface
// file. The first update of the cell plays the entrance once: the picture rises and fades
// in with the rate button, then the other buttons fade in one after another.
class SettingsAboutCell : public FormContentCell {
    Q_OBJECT
public:
    explicit SettingsAboutCell(QWidget* parent = nullptr);
    ~SettingsAboutCell() override;

    QPointer<QLabel> titleLabel;
    QPointer<QLabel> subtitleLabel;
    QPointer<RotatingButton> rateButton;
    QPointer<RotatingButton> friendButton;
    QPointer<RotatingButton> instagramButton;
    QPointer<RotatingButton> facebookButton;
    QPointer<RotatingButton> twitterButton;
    QPointer<QLabel> porofileImageView;

    std::function<void()> rateCallback;
    std::function<void()> tellFriendCallback;
    std::function<void()> instagramCallback;
    std::function<void()> facebookCallback;
    std::function<void()> twitterCallback;

    bool hasAnimated = false;

    static constexpr int entranceDelayMilliseconds = 500;
    static constexpr int fadeMilliseconds = 350;
    static constexpr int pictureDrop = 16;

    void setup();
    // The cell's update: runs the entrance the first time only.
    void cellUpdate();
    // The entrance, while it exists (made by the first update, started when the cell is
    // first shown).
    QSequentialAnimationGroup* entranceAnimation() const { return entrance_; }

    void rateAction();
    void tellFriendAction();
    void instagramAction();
    void facebookAction();
    void twitterAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startEntrance();

    std::unique_ptr<Ui::SettingsAboutCell> ui_;
    QPointer<QSequentialAnimationGroup> entrance_;
};
