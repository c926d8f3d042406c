/*
 * A rectangular note button with two labels made on first use: a bold note name and, 20 pixels
 * above it, a fainter equivalent name. Their text colour is bound to the button's current fill
 * key, so it contrasts with the fill through theme changes and each updateFill. Touch moves,
 * roll-overs and roll-outs go to the delegate if one is set, and are dropped otherwise.
 */
#include "tuner/RectNoteButton.h"

#include "platform/gui/ThemeManager.h"
#include "tuner/ColorExtension.h"
#include "tuner/TunerLog.h"
#include "ui/FittingLabel.h"

RectNoteButton::RectNoteButton(QWidget* parent)
    : RectButton(parent)
{
}

// The label spans the full width, 20 high, its top at height − bottomOffset − 4, from the button's
// size at the first call; its font shrinks to fit the width.
QLabel* RectNoteButton::makeLabel(int bottomOffset, bool bold)
{
    auto* label = new FittingLabel(this);
    label->setGeometry(0, height() - bottomOffset - 4, width(), 20);
    QFont font = label->font();
    font.setPointSizeF(14);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->adjustsFontSizeToFitWidth = true;
    label->show();
    return label;
}

QLabel* RectNoteButton::noteLabel()
{
    if (!noteLabel_)
        noteLabel_ = makeLabel(20, true);
    return noteLabel_;
}

QLabel* RectNoteButton::noteEquivalentLabel()
{
    if (!noteEquivalentLabel_)
        noteEquivalentLabel_ = makeLabel(40, false);
    return noteEquivalentLabel_;
}

void RectNoteButton::updateFill()
{
    RectButton::updateFill();
    // Down or selected shows the selected fill, and the labels follow the same key.
    const QString keyPath = (isDown || isSelected) ? selectedFillColor : fillColor;
    // The themes carry every key colour; a theme without one leaves the labels as they are.
    if (!ThemeManager::shared().color(keyPath))
        qCWarning(lcTuner) << "no theme colour for" << keyPath;
    // Bound like the fill, so the labels still contrast with it after a theme change.
    ThemeManager::shared().bindColor(this, QStringLiteral("labelTextColor"), keyPath, [this](const QColor& fill) {
        const QColor text = contrastingTextColor(fill);
        QColor equivalent = text;
        equivalent.setAlphaF(0.5);
        QPalette namePalette = noteLabel()->palette();
        namePalette.setColor(QPalette::WindowText, text);
        noteLabel()->setPalette(namePalette);
        QPalette equivalentPalette = noteEquivalentLabel()->palette();
        equivalentPalette.setColor(QPalette::WindowText, equivalent);
        noteEquivalentLabel()->setPalette(equivalentPalette);
    });
}

void RectNoteButton::touchMovedInside(const QEventPoint& touch, int count)
{
    if (RectNoteButtonDelegate* listener = delegate())
        listener->noteButtonTouchMoved(this, touch, count);
}

void RectNoteButton::rollover(const QEventPoint& touch, int count)
{
    if (RectNoteButtonDelegate* listener = delegate())
        listener->noteButtonRolledOver(this, touch, count);
}

void RectNoteButton::rollout(const QEventPoint& touch, int count)
{
    if (RectNoteButtonDelegate* listener = delegate())
        listener->noteButtonRolledOut(this, touch, count);
}
