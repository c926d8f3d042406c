#pragma once

#include <QWidget>

class QLabel;

// The title above a group of the icon grid, and the note below one: a label 16 points in
// from the left, pinned to the top and running to the right edge, as tall as its text.
// Made as a title (13-point semibold, "Global.textColor"); a note changes the label's font
// and colour.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QRect& frame = {}, QWidget* parent = nullptr);

    QLabel* label;

    // Places the label again (after its text or font changed).
    void layoutLabel();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
