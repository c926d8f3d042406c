#pragma once

#include "ui/CollectionViewLayout.h"
#include "ui/IndexPath.h"
#include "ui/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <memory>
#include <optional>

class CollectionViewDataSource;
class QVariantAnimation;

// A scrolling collection of widgets placed by a CollectionViewLayout: cells and section
// headers and footers come from the data source, their frames from the layout. Only the
// elements inside the visible rectangle are shown. Dragging the content with the mouse
// scrolls it; a click that did not drag selects the item under it (itemSelected).
// Main thread only.
class CollectionView : public QAbstractScrollArea {
    Q_OBJECT
    // Lets an interface file choose the layout by its class name.
    Q_PROPERTY(QString layoutClassName READ layoutClassName WRITE setLayoutClassName)
public:
    // With a plain flow layout, as an interface file creates it.
    explicit CollectionView(QWidget* parent = nullptr);
    explicit CollectionView(std::unique_ptr<CollectionViewLayout> layout, QWidget* parent = nullptr);
    ~CollectionView() override;

    CollectionViewLayout* collectionViewLayout() const { return layout_.get(); }
    void setCollectionViewLayout(std::unique_ptr<CollectionViewLayout> layout);

    // "CollectionViewFlowLayout", "AlignedCollectionViewFlowLayout" or "CollectionViewMultiLayout";
    // an unknown name is logged and changes nothing.
    QString layoutClassName() const;
    void setLayoutClassName(const QString& name);
    static std::unique_ptr<CollectionViewLayout> makeLayout(const QString& className);

    // Not owned; held weakly when it is a QObject, so a destroyed one reads as none.
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDataSource* dataSource() const { return dataSource_.get(); }

    int numberOfSections();
    int numberOfItemsInSection(int section);

    // The visible rectangle in content coordinates: the scroll offset and the viewport size.
    QRectF bounds() const { return bounds_; }
    QPointF contentOffset() const { return bounds_.topLeft(); }
    void setContentOffset(const QPointF& offset);
    QSizeF contentSize() const { return contentSize_; }

    // Forgets every element widget and lays the collection out again.
    void reloadData();
    // Asks for a layout pass at the next turn of the event loop.
    void setNeedsLayout();
    // Runs a pending layout pass now: prepares the layout when it was invalidated, places
    // the visible elements and feeds the sizes of self-sizing cells back to the layout.
    void layoutIfNeeded();

    // The widget of a cell or a supplementary view, when it was created.
    QWidget* cellForItem(const IndexPath& indexPath) const;
    QWidget* supplementaryView(const QString& kind, const IndexPath& indexPath) const;

    // The item whose frame holds a point of the viewport, if any.
    std::optional<IndexPath> indexPathForItem(const QPointF& viewportPoint) const;
    // Scrolls so that the item is centred (as far as the content allows), over
    // scrollAnimationMilliseconds when animated; an unknown item changes nothing.
    void scrollToItemCentered(const IndexPath& indexPath, bool animated);
    static constexpr int scrollAnimationMilliseconds = 300;
    bool isScrollAnimating() const;

signals:
    // A click (press and release without a drag) landed on an item.
    void itemSelected(const IndexPath& indexPath);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    using ElementKey = QPair<QString, IndexPath>; // kind (empty for cells), index path

    void boundsWillChange(const QRectF& newBounds);
    void placeVisibleElements();
    QWidget* widgetFor(const CollectionViewLayoutAttributes& attributes);
    QSizeF preferredSize(QWidget* cell, const CollectionViewLayoutAttributes& attributes) const;
    void updateScrollBars();

    std::unique_ptr<CollectionViewLayout> layout_;
    WeakDelegate<CollectionViewDataSource> dataSource_;
    // The press being followed: where it began and the offset then; dragging once it
    // has moved by the platform's drag distance.
    std::optional<QPointF> pressPoint_;
    QPointF pressOffset_;
    bool dragging_ = false;
    QPointer<QVariantAnimation> scrollAnimation_;
    QHash<ElementKey, QWidget*> elements_;
    QRectF bounds_;
    QSizeF contentSize_;
    bool layoutPending_ = false;
    bool updatingScrollBars_ = false;
};
