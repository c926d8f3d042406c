#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace Ui {
class SessionsViewHeader;
}

// The list's header: the folder's name, its folder and session counts, the sort button
// and a line under them. Its height follows its labels at its width.
class SessionsViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit SessionsViewHeader(QWidget* parent = nullptr);
    ~SessionsViewHeader() override;

    QPointer<QLabel> titleLabel;
    QPointer<QPushButton> sortButton;
    QPointer<QLabel> fileCountLabel;
    QPointer<QFrame> separatorView;

    // The height the labels need at the given width.
    int fittingHeight(int width) const;
    // Takes the fitting height for the width it has; after a text changes, and by itself
    // when its width changes.
    void fitHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::SessionsViewHeader* ui_;
};
