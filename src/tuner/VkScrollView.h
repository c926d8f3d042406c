#pragma once

#include "platform/gui/ScrollView.h"

#include <QPointF>
#include <QPointer>

// The piano's navigator: a scroll view that remembers where the centre of its visible
// area lies as a fraction of its content, so it can return there after a size change.
class VkScrollView : public ScrollView {
    Q_OBJECT
public:
    explicit VkScrollView(QWidget* parent = nullptr);

    // The view whose frame bounds scroll(toRatio:).
    QPointer<QWidget> contentView;
    // Centre of the visible area over the content size; (0.5, 0.5) until it scrolls.
    QPointF contentOffsetRatio { 0.5, 0.5 };

    void scrollToRatio(const QPointF& ratio);
    // The size of the scrolled content.
    QSize contentSize() const;

protected:
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateRatio();
};
