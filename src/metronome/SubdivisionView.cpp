/*
 * Builds the row of eight subdivision slots and links it to the metronome patch. The constructor
 * takes the slots from the interface file, numbers them 1 to 8 and makes itself each slot's
 * delegate. Each click goes to subdivisionTapped, which cycles the slot and animates its height
 * toward the accent or normal height. Each new state comes back through sendState, which sends it
 * to the patch and logs it. setPdIn listens for the patch's subdivision report, highlight thickens
 * the border of the slot reported, and updateSubdivisions, run on every resize, shows only the
 * first subdivisionCount slots.
 */
#include "metronome/SubdivisionView.h"

#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ViewLayerProperties.h"
#include "ui_SubdivisionView.h"

#include <QVariantAnimation>
#include <cstdlib>

SubdivisionView::SubdivisionView(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::SubdivisionView)
{
    ui_->setupUi(this);
    subdivisionBtn1 = ui_->subdivisionBtn1;
    subdivisionBtn2 = ui_->subdivisionBtn2;
    subdivisionBtn3 = ui_->subdivisionBtn3;
    subdivisionBtn4 = ui_->subdivisionBtn4;
    subdivisionBtn5 = ui_->subdivisionBtn5;
    subdivisionBtn6 = ui_->subdivisionBtn6;
    subdivisionBtn7 = ui_->subdivisionBtn7;
    subdivisionBtn8 = ui_->subdivisionBtn8;
    // The order of this list fixes the numbering: the first entry becomes slot 1.
    for (SubdivisionButton* button :
        { subdivisionBtn1.data(), subdivisionBtn2.data(), subdivisionBtn3.data(), subdivisionBtn4.data(),
            subdivisionBtn5.data(), subdivisionBtn6.data(), subdivisionBtn7.data(), subdivisionBtn8.data() }) {
        // A slot missing from the interface file is a fault of the resources.
        if (!button)
            std::abort();
        subdivisionButtons.append(button);
    }

    QFont titleFont = font();
    titleFont.setPointSizeF(20);
    titleFont.setWeight(QFont::DemiBold);
    for (int i = 0; i < slotCount; ++i) {
        SubdivisionButton* button = subdivisionButtons[i];
        button->subdivisionNumber = i + 1;
        button->setText(QString::number(i + 1));
        ThemeBinding::textColor(button, QStringLiteral("Global.textColor"));
        button->setFont(titleFont);
        button->delegate.set(this);
        // The heights come from each button's normalHeight and accentHeight properties; a property
        // that is not set reads as 0.
        button->setFixedHeight(button->property("normalHeight").toInt());
        connect(button, &QPushButton::clicked, this, [this, button] { subdivisionTapped(button); });
    }
}

SubdivisionView::~SubdivisionView() { delete ui_; }

void SubdivisionView::setPdIn(const std::optional<QString>& source)
{
    pdIn_ = source;
    // The old connection is dropped first, so changing the source never leaves two listeners; with
    // no source, or any other source, nothing is heard.
    disconnect(pdInConnection_);
    // The manager relays the one source the patch reports subdivisions on, already
    // re-posted to a later turn of the main loop and in the order received.
    if (source && *source == QLatin1String(patch::metronome::subdivisionFromPatch)) {
        pdInConnection_ = connect(&MetronomeManager::shared(), &MetronomeManager::subdivisionReported, this,
            [this](int subdivision) { highlight(subdivision - 1); });
    }
}

void SubdivisionView::subdivisionTapped(SubdivisionButton* sender)
{
    sender->cycleState();
    const int slot = sender->subdivisionNumber;
    // The range check guards the slot - 1 indexing below; a button numbered 0 still cycles but
    // keeps its height.
    if (slot >= 1 && slot <= slotCount)
        setAccentHeight(slot, sender->subDivisionState == SubdivisionButtonState::accent);
}

void SubdivisionView::setAccentHeight(int slot, bool accent)
{
    // The flag is stored before the height is read, because targetHeight picks the accent or
    // normal height from it.
    accentHeightActive_[slot - 1] = accent;
    SubdivisionButton* button = subdivisionButtons[slot - 1];
    const int from = button->height();
    const int to = targetHeight(slot);
    // Going from off to normal keeps the flag false and the height at normalHeight, so no
    // animation starts.
    if (from == to)
        return;
    auto* animation = new QVariantAnimation(button);
    animation->setDuration(heightAnimationMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, button,
        [button](const QVariant& value) { button->setFixedHeight(value.toInt()); });
    // A newer tap replaces a running animation rather than fighting it.
    for (QVariantAnimation* running : button->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly)) {
        if (running != animation)
            running->stop(), running->deleteLater();
    }
    // DeleteWhenStopped frees the animation when it ends; as the button's child, it is also freed
    // if the button goes first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool SubdivisionView::accentHeightActive(int slot) const { return accentHeightActive_[slot - 1]; }

int SubdivisionView::targetHeight(int slot) const
{
    const SubdivisionButton* button = subdivisionButtons[slot - 1];
    return button->property(accentHeightActive_[slot - 1] ? "accentHeight" : "normalHeight").toInt();
}

void SubdivisionView::updateSubdivisions()
{
    for (int i = 0; i < slotCount; ++i) {
        SubdivisionButton* button = subdivisionButtons[i];
        const bool hidden = i >= subdivisionCount;
        // Only slots whose visibility differs are changed: with subdivisionCount 3, slots 1 to 3
        // show and slots 4 to 8 hide.
        if (button->isHidden() != hidden)
            button->setHidden(hidden);
    }
}

void SubdivisionView::highlight(int position)
{
    // A report outside 0 to 7 is ignored and leaves the current highlight as it is.
    if (position < 0 || position >= slotCount)
        return;
    // Every border goes back to the normal width first, so at most one slot is thick.
    for (SubdivisionButton* button : subdivisionButtons)
        ViewLayerProperties::setBorderWidth(button, SubdivisionButton::borderWidth);
    // With one subdivision per beat the highlight is skipped, and every slot keeps the normal
    // width.
    if (Settings::shared().subdivision != 1)
        ViewLayerProperties::setBorderWidth(subdivisionButtons[position], SubdivisionButton::highlightedBorderWidth);
}

void SubdivisionView::sendState(int state, int index)
{
    // The address is the slot number followed by pdOut: slot 3 with pdOut "x" gives "3x". Without
    // pdOut nothing is sent, but a known state is still logged.
    if (pdOut)
        MetronomeManager::shared().sendSubdivisionState(state, std::to_string(index) + pdOut->toStdString());
    const char* name = nullptr;
    switch (state) {
    case 0:
        name = "Off Subdivision";
        break;
    case 1:
        name = "Normal Subdivision";
        break;
    case 2:
        name = "Accent Subdivision";
        break;
    // A state value other than 0, 1 or 2 has already been sent but is not logged.
    default:
        return;
    }
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QString::fromUtf8(name), QStringLiteral("Metronome")));
}

void SubdivisionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateSubdivisions();
}
