#pragma once

#include "platform/AlertPresenter.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ViewController.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

// A menu of actions, the action-sheet style of AlertController with the same actions and
// styles: an optional title over the entries in the order given, destructive ones in red,
// the cancel one in bold. In a phone-wide window it is a sheet rising from the bottom over
// a dimmed window; in a tablet-wide one a popover, without an arrow, centred on the view it
// is shown from. It covers the window while up (presented full-window, drawing its own
// backdrop), so a click beside it closes it as the cancel entry would.
//
// Choosing an entry closes the sheet; its handler runs once the sheet has gone.
class ActionSheet : public ViewController {
    Q_OBJECT
public:
    ActionSheet(const QString& title, std::vector<Alert::Action> actions, QWidget* parent = nullptr);

    // Presents the sheet on the presenter, as a popover centred on the source view (the
    // presenter itself without one) when the window is tablet-wide. The completion runs once
    // it is in. Refused (and the sheet deleted) while the presenter presents something.
    void showFrom(
        ViewController* presenter, QWidget* sourceView, bool animated = true, std::function<void()> completion = {});

    QString title() const { return title_; }
    const std::vector<Alert::Action>& actions() const { return actions_; }
    // Null without a title.
    QLabel* titleLabel() const { return titleLabel_; }
    // One per action, in the actions' order.
    QList<QPushButton*> actionButtons() const { return buttons_; }
    // The rounded panel holding the title and the entries.
    QWidget* panel() const { return panel_; }
    bool isPopover() const { return popover_; }

    // Shows the panel filling this widget, as part of another screen's view rather than
    // presented: no backdrop, no animation, and a chosen entry runs its handler at once
    // while the sheet stays. Call before the sheet is shown.
    void setEmbedded(bool embedded);
    bool isEmbedded() const { return embedded_; }

    // Closes the sheet, then runs the action's handler (as a click on its entry does).
    void choose(int actionIndex);
    // How far the sheet is in (0 gone, 1 fully shown).
    qreal progress() const { return progress_; }

    static constexpr int popoverWidth = 304;
    static constexpr int sheetMaximumWidth = 414;
    static constexpr int margin = 8;
    static constexpr int entryHeight = 57;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void animate(bool in, bool animated, std::function<void()> done);
    void setProgress(qreal progress);
    void layoutPanel();
    int cancelIndex() const;

    QString title_;
    std::vector<Alert::Action> actions_;
    QWidget* panel_;
    QLabel* titleLabel_ = nullptr;
    QList<QPushButton*> buttons_;
    QPointer<QWidget> sourceView_;
    ProgressAnimation animation_ { this, [this](qreal progress) { setProgress(progress); } };
    bool popover_ = false;
    bool embedded_ = false;
    bool chosen_ = false;
    qreal progress_ = 0.0;
};
