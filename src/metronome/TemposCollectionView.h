#pragma once

#include "ui/CollectionView.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewDelegateFlowLayout.h"

class CollectionViewFlowLayout;

// The horizontally scrolling strip of standard tempos, one square chip each, as tall as
// the strip. The chip of currentTempo is emphasised; a click on a chip makes its tempo
// the metronome's at once (stored, sent, logged). The strip does not scroll by itself:
// its owner sets currentTempo, reloads and centres it; a centred tempo stays centred
// through the strip's later resizes (its first layout, a wider window) until the
// musician scrolls the strip.
class TemposCollectionView : public CollectionView,
                             public CollectionViewDataSource,
                             public CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    static constexpr qreal sideInset = 8;
    static constexpr qreal labelPointSize = 14;

    explicit TemposCollectionView(QWidget* parent = nullptr);

    CollectionViewFlowLayout* collectionViewFlowLayout = nullptr;
    int currentTempo = 0;

    // The standard tempo at a position: stores and sends it, moves the emphasis, logs.
    void selectTempo(int position);
    // Centres the chip of currentTempo; nothing when it is not a standard tempo.
    void scrollToCurrentTempo(bool animated);
    // Centres the chip of currentTempo now, or once the strip shows with a size when it
    // has none yet, and keeps it centred through resizes until the musician scrolls.
    // A tempo that is not a standard tempo leaves the strip where it is.
    void centreCurrentTempo(bool animated);
    bool keepsCurrentTempoCentred() const { return keepsCurrentTempoCentred_; }

    using CollectionView::cellForItem;
    using CollectionView::numberOfItemsInSection;
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    QWidget* cellForItem(CollectionView* collectionView, const IndexPath& indexPath) override;
    std::optional<QSizeF> sizeForItem(CollectionView*, CollectionViewFlowLayout*, const IndexPath&) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool canCentre() const;

    bool keepsCurrentTempoCentred_ = false;
};
