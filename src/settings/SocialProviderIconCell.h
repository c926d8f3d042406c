#pragma once

#include <QWidget>

class QLabel;

// A tile of the icon grid: the icon's picture filling it, corners rounded to 10, and the
// lock mark in its bottom-right corner while the icon is locked. Unselected it has a faint
// 1-point border; selected, a 2-point border in the theme's in-tune colour of that moment
// (it does not follow a later theme switch until the selection is set again).
class SocialProviderIconCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "SocialProviderIconCell";
    static constexpr int lockSize = 22;
    static constexpr int lockOffset = 26;

    explicit SocialProviderIconCell(const QRect& frame, QWidget* parent = nullptr);

    QLabel* imageView;
    QLabel* imageLockView;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    // The size the tile was made with.
    QSize sizeHint() const override { return frameSize_; }

private:
    QSize frameSize_;
    bool selected_ = false;
};
