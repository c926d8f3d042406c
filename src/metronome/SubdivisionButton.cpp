/*
 * Gives each subdivision slot its look and its tap cycle. The constructor makes the button flat
 * with a 2-wide rounded border and starts it in the normal state. updateBorder ties the border
 * colour to a theme key for normal or accent and clears it for off. cycleState moves to the next
 * state, redraws the border, then passes the raw state and slot number to the delegate if one is
 * still set.
 */
#include "metronome/SubdivisionButton.h"

#include "platform/gui/ThemeManager.h"
#include "platform/gui/ViewLayerProperties.h"

namespace {

const QString borderColorProperty = QStringLiteral("borderColor");

} // namespace

SubdivisionButton::SubdivisionButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    ViewLayerProperties::setBorderWidth(this, borderWidth);
    ViewLayerProperties::setCornerRadius(this, cornerRadius);
    // Set here as well as in the member initialiser, so the first updateBorder binds the text
    // colour.
    subDivisionState = SubdivisionButtonState::normal;
    updateBorder();
}

void SubdivisionButton::updateBorder()
{
    ThemeManager& themes = ThemeManager::shared();
    switch (subDivisionState) {
    case SubdivisionButtonState::off:
        // A fixed clear border, not themed: the binding goes so a theme change cannot bring it back.
        themes.unbind(this, borderColorProperty);
        ViewLayerProperties::setBorderColor(this, QColor(Qt::transparent));
        break;
    case SubdivisionButtonState::normal:
    case SubdivisionButtonState::accent: {
        const QString keyPath = subDivisionState == SubdivisionButtonState::normal
            ? QStringLiteral("Global.CG.textColor")
            : QStringLiteral("Global.CG.tintColor");
        // The callback sets the border from the colour the theme gives for the key, so normal and
        // accent borders change with the theme.
        themes.bindColor(this, borderColorProperty, keyPath,
            [this](const QColor& color) { ViewLayerProperties::setBorderColor(this, color); });
        break;
    }
    }
}

void SubdivisionButton::cycleState()
{
    switch (subDivisionState) {
    case SubdivisionButtonState::normal:
        subDivisionState = SubdivisionButtonState::accent;
        break;
    case SubdivisionButtonState::accent:
        subDivisionState = SubdivisionButtonState::off;
        break;
    case SubdivisionButtonState::off:
        subDivisionState = SubdivisionButtonState::normal;
        break;
    }
    updateBorder();
    // The delegate is weak: once it is gone, a tap still cycles and redraws but sends nothing.
    if (SubdivisionButtonDelegate* target = delegate.get())
        target->sendState(static_cast<int>(subDivisionState), subdivisionNumber);
}
