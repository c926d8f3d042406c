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
// and a line under them. Its height follows its labels.
class SessionsViewHeader : public QWidget {
    Q_OBJECT
public:
    explicit SessionsViewHeader(QWidget* parent = nullptr);
    ~SessionsViewHeader() override;

    QPointer<QLabel> titleLabel;
    QPointer<QPushButton> sortButton;
    QPointer<QLabel> fileCountLabel;
    QPointer<QFrame> separatorView;

private:
    Ui::SessionsViewHeader* ui_;
};
