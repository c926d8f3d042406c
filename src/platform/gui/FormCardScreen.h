#pragma once

#include "platform/gui/ViewController.h"

#include <QIcon>
#include <QPointer>

class QAction;
class QToolBar;
class QToolButton;

// A settings form under a navigation bar, presented as a card. The bar's left item closes
// it: an image (tinted with the bar's text colour) or, without one, the text "Close". The
// screen only asks to be closed (closeRequested); its presenter decides, logs and
// dismisses it. The form becomes a child of the screen.
class FormCardScreen : public ViewController {
    Q_OBJECT
public:
    explicit FormCardScreen(QWidget* form, const QIcon& closeIcon = {}, QWidget* parent = nullptr);

    QWidget* form() const { return form_; }
    QToolBar* navigationBar() const { return bar_; }
    // The bar's left item, objectName "close".
    QAction* closeAction() const { return close_; }

    // The "close" image of our resources (null when the file is missing).
    static QIcon closeImage();
    // A bar button that closes a screen: objectName "close", the close image (the text
    // "Close" when the image is missing), its tool tip.
    static QToolButton* makeCloseButton(QWidget* parent = nullptr);

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tintCloseIcon();

    QPointer<QWidget> form_;
    QToolBar* bar_;
    QAction* close_;
    QIcon closeIcon_;
    bool tinting_ = false;
};

// The card every settings form is shown in: as wide as the presenter less 8 on each side
// but at most 400, 70 % of its height, corners of 10.
PresentationStyle settingsCardStyle(QSize presenterSize);
