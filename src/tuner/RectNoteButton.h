#pragma once

#include "tuner/RectNoteButtonDelegate.h"
#include "ui/RectButton.h"
#include "ui/WeakDelegate.h"

class QLabel;

// A rectangular note key whose two labels are built in code and whose text colours
// follow its fill: black or white for the name, the same at half alpha for the
// enharmonic spelling.
class RectNoteButton : public RectButton {
    Q_OBJECT
public:
    explicit RectNoteButton(QWidget* parent = nullptr);

    // Created on first use along the key's bottom edge at its size of that moment.
    QLabel* noteLabel();
    QLabel* noteEquivalentLabel();

    RectNoteButtonDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(RectNoteButtonDelegate* delegate) { delegate_.set(delegate); }

    int noteNumber = -1;

    void updateFill() override;
    void touchMovedInside(const QEventPoint& touch, int count) override;
    void rollover(const QEventPoint& touch, int count) override;
    void rollout(const QEventPoint& touch, int count) override;

private:
    QLabel* makeLabel(int bottomOffset, bool bold);

    QLabel* noteLabel_ = nullptr;
    QLabel* noteEquivalentLabel_ = nullptr;
    WeakDelegate<RectNoteButtonDelegate> delegate_;
};
