#pragma once

#include "metronome/SubdivisionButton.h"

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <optional>

namespace Ui {
class SubdivisionView;
}

// The row of eight subdivision slots. As many slots show as the beat has subdivisions;
// a tap cycles a slot's state and sends it to the patch at once, and the slot of the
// subdivision the patch reports as sounding gets a heavier border. Slot states live in
// memory only: every run starts with all slots normal and sends nothing until a tap.
//
// Each slot has two heights, kept in "SubdivisionView.ui" as the dynamic properties
// "normalHeight" and "accentHeight"; an accented slot takes the taller one.
class SubdivisionView : public QWidget, public SubdivisionButtonDelegate {
    Q_OBJECT
public:
    static constexpr int slotCount = 8;
    static constexpr int heightAnimationMilliseconds = 300;

    explicit SubdivisionView(QWidget* parent = nullptr);
    ~SubdivisionView() override;

    QPointer<SubdivisionButton> subdivisionBtn1;
    QPointer<SubdivisionButton> subdivisionBtn2;
    QPointer<SubdivisionButton> subdivisionBtn3;
    QPointer<SubdivisionButton> subdivisionBtn4;
    QPointer<SubdivisionButton> subdivisionBtn5;
    QPointer<SubdivisionButton> subdivisionBtn6;
    QPointer<SubdivisionButton> subdivisionBtn7;
    QPointer<SubdivisionButton> subdivisionBtn8;
    // The eight slots in order.
    QVector<SubdivisionButton*> subdivisionButtons;
    // How many slots show.
    int subdivisionCount = 0;

    // The patch source reporting the sounding subdivision. Setting it starts listening,
    // through MetronomeManager, which relays that source.
    std::optional<QString> pdIn() const { return pdIn_; }
    void setPdIn(const std::optional<QString>& source);
    // The suffix of the slots' receivers: slot n sends to n followed by it.
    std::optional<QString> pdOut;

    // The action of every slot.
    void subdivisionTapped(SubdivisionButton* sender);
    // Shows slots 1 to subdivisionCount and hides the rest.
    void updateSubdivisions();
    // Outlines the slot at a zero-based position (unless the beat has one subdivision).
    void highlight(int position);
    void sendState(int state, int index) override;

    // Whether a slot (1 to 8) has its accent height rather than its normal one.
    bool accentHeightActive(int slot) const;
    // The height a slot (1 to 8) settles at when its current height animation ends.
    int targetHeight(int slot) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setAccentHeight(int slot, bool accent);

    Ui::SubdivisionView* ui_;
    std::optional<QString> pdIn_;
    QMetaObject::Connection pdInConnection_;
    bool accentHeightActive_[slotCount] = {};
};
