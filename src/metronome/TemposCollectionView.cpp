/*
 * Backs a horizontal strip of chips with the list from standardTempos(), acting as its own data
 * source and flow-layout delegate. Each chip is square, with the strip's height as its side. A
 * selection in section 0 becomes selectTempo. The flag keepsCurrentTempoCentred_ is set by
 * centreCurrentTempo, acted on in resizeEvent and showEvent, and cleared by any press or wheel in
 * the strip.
 */
#include "metronome/TemposCollectionView.h"

#include "audio/MetronomeManager.h"
#include "metronome/TemposCollectionViewCell.h"
#include "model/MetronomeTables.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeBinding.h"
#include "ui/CollectionViewFlowLayout.h"

TemposCollectionView::TemposCollectionView(QWidget* parent)
    : CollectionView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    auto layout = std::make_unique<CollectionViewFlowLayout>();
    layout->setSectionInset(QMarginsF(sideInset, 0, sideInset, 0));
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
    layout->setDelegate(this);
    // The raw pointer is taken before the unique_ptr is moved away, after which layout itself is
    // empty.
    collectionViewFlowLayout = layout.get();
    setCollectionViewLayout(std::move(layout));
    setDataSource(this);
    connect(this, &CollectionView::itemSelected, this, [this](const IndexPath& indexPath) {
        if (indexPath.section == 0)
            selectTempo(indexPath.item);
    });
}

int TemposCollectionView::numberOfItemsInSection(CollectionView*, int) { return int(standardTempos().size()); }

QWidget* TemposCollectionView::cellForItem(CollectionView*, const IndexPath& indexPath)
{
    auto* cell = new TemposCollectionViewCell;
    // QList::value gives 0 for an item outside the list rather than failing.
    const int tempo = standardTempos().value(indexPath.item);
    cell->tempoLabel->setText(QString::number(tempo));
    QFont font = cell->tempoLabel->font();
    font.setPointSizeF(labelPointSize);
    // Only the chip equal to currentTempo gets bold text and the tint colour; every other chip
    // uses the secondary text colour.
    const bool current = tempo == currentTempo;
    font.setBold(current);
    cell->tempoLabel->setFont(font);
    ThemeBinding::textColor(
        cell->tempoLabel, current ? QStringLiteral("Global.tintColor") : QStringLiteral("Global.secondaryTextColor"));
    return cell;
}

std::optional<QSizeF> TemposCollectionView::sizeForItem(CollectionView*, CollectionViewFlowLayout*, const IndexPath&)
{
    // A strip 44 high gets 44×44 chips, so a new height changes every chip's width and position.
    const qreal side = bounds().height();
    return QSizeF(side, side);
}

void TemposCollectionView::selectTempo(int position)
{
    // A position outside the list, such as -1, is ignored: nothing is stored, sent or logged.
    if (position < 0 || position >= standardTempos().size())
        return;
    const int tempo = standardTempos()[position];
    currentTempo = tempo;
    Settings& settings = Settings::shared();
    settings.assign(SettingsTable::tempo, settings.tempo, tempo);
    MetronomeManager::shared().sendTempo();
    // Rebuilding every chip moves the bold face and tint to the new tempo, and layoutIfNeeded
    // applies it at once.
    reloadData();
    layoutIfNeeded();
    VeltoroAnalytics::shared().log(
        VeltoroAppEvent::buttonClicked(QStringLiteral("Standard Tempo Change"), QStringLiteral("Metronome")));
}

void TemposCollectionView::scrollToCurrentTempo(bool animated)
{
    // indexOf gives -1 for a tempo not in the list, such as one typed in, and the strip then stays
    // where it is.
    const int position = int(standardTempos().indexOf(currentTempo));
    if (position >= 0)
        scrollToItemCentered({ 0, position }, animated);
}

// A hidden strip, or one whose viewport has no width yet, cannot centre; resizeEvent and showEvent
// try again while the flag holds.
bool TemposCollectionView::canCentre() const { return isVisible() && viewport()->width() > 0; }

void TemposCollectionView::centreCurrentTempo(bool animated)
{
    // The flag is set even when centring cannot happen yet, which is what lets a later show or
    // resize do it.
    keepsCurrentTempoCentred_ = standardTempos().contains(currentTempo);
    if (keepsCurrentTempoCentred_ && canCentre())
        scrollToCurrentTempo(animated);
}

void TemposCollectionView::resizeEvent(QResizeEvent* event)
{
    CollectionView::resizeEvent(event);
    // The chips are as tall as the strip: a new size moves every chip.
    if (keepsCurrentTempoCentred_ && canCentre())
        scrollToCurrentTempo(false);
}

void TemposCollectionView::showEvent(QShowEvent* event)
{
    CollectionView::showEvent(event);
    if (keepsCurrentTempoCentred_ && canCentre())
        scrollToCurrentTempo(false);
}

void TemposCollectionView::mousePressEvent(QMouseEvent* event)
{
    // The musician takes the strip: it stays where they leave it until the next tempo.
    keepsCurrentTempoCentred_ = false;
    CollectionView::mousePressEvent(event);
}

void TemposCollectionView::wheelEvent(QWheelEvent* event)
{
    // A wheel scroll, like a press, gives the strip to the musician and stops re-centring.
    keepsCurrentTempoCentred_ = false;
    CollectionView::wheelEvent(event);
}
