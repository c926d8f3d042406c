#pragma once

#include "model/SessionStore.h"
#include "platform/gui/TableViewCell.h"
#include "sessions/SessionsViewControllerCellDelegate.h"
#include "ui/WeakDelegate.h"

#include <QColor>
#include <QPointer>

class CircleGradientProgressView;
class PlayPauseButton;
class QLabel;
class QToolButton;

namespace Ui {
class SessionsViewControllerCell;
}

// A row of the session library and of the search results: a folder (icon and name) or a
// recording (name, "M/D/YYYY • size • duration", the score ring when it has statistics and
// a round preview button), with a "more" button in both. The host sets `session`, calls
// configure() and sets the delegate; taps go to the delegate.
class SessionsViewControllerCell : public TableViewCell {
    Q_OBJECT
public:
    explicit SessionsViewControllerCell(QWidget* parent = nullptr);
    ~SessionsViewControllerCell() override;

    QPointer<QLabel> iconImageView;
    QPointer<QLabel> nameLabel;
    QPointer<QToolButton> moreButton;
    QPointer<QLabel> detailsLabel;
    QPointer<CircleGradientProgressView> percentView;
    QPointer<QLabel> percentLabel;
    QPointer<PlayPauseButton> playPauseButton;
    QPointer<QWidget> scoreView;

    SessionsViewControllerCellDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(SessionsViewControllerCellDelegate* delegate) { delegate_.set(delegate); }

    // The row's session; setting it does nothing until configure().
    SessionRef session;

    // Fills the row from the session; nothing for no session or a deleted one.
    void configure();
    void moreAction();
    void playPauseAction();

    void prepareForReuse() override;
    QString accessibleText() const override;

    // Narrower than this, a recording's row has no room for the preview button.
    static constexpr int previewButtonMinimumWidth = 375;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromInterface();
    void layoutSubviews();
    void followPlayingFlag();
    void showFolderIcon();
    // A name wider than its label ends in an ellipsis rather than a cut letter.
    void showName();

    Ui::SessionsViewControllerCell* ui_;
    WeakDelegate<SessionsViewControllerCellDelegate> delegate_;
    QColor iconTint_;
    QString name_;
};
