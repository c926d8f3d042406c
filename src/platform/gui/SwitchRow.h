#pragma once

#include "platform/gui/FormRow.h"

#include <QCheckBox>

// Our switch: a check box painted as a sliding switch, so that everything that
// treats a check box as the desktop's switch (keyboard, screen readers,
// scrolling lists that let switches keep their drags) treats it as one. The
// track is the accent colour (Highlight) when on; the on-tint binds to that
// role.
class FormSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit FormSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 51, 31 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The cell of a switch row: the title, the switch at the right.
class SwitchCell : public FormCell {
    Q_OBJECT
public:
    explicit SwitchCell(QWidget* parent = nullptr);
    FormSwitch* switchControl() const { return switch_; }

private:
    FormSwitch* switch_;
};

// A row with an on/off value, set by its switch.
class SwitchRow : public FormValueRow<SwitchRow, SwitchCell, bool> {
public:
    explicit SwitchRow(const QString& tag = {}, const RowCallback& initializer = {});

protected:
    FormCell* makeCell() override;
    void updateCellContent(FormCell* cell) override;
};
