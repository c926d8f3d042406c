#pragma once

#include "platform/gui/TableViewCell.h"

class QLabel;

// A folder picker row: the folder icon, tinted by the theme, before the title and the subtitle.
class SessionsSelectFolderCell : public TableViewCell {
    Q_OBJECT
public:
    explicit SessionsSelectFolderCell(QWidget* parent = nullptr);

    QLabel* iconView() const { return iconView_; }

    static constexpr int iconSize = 28;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showIcon(const QColor& tint);

    QLabel* iconView_;
};
