#pragma once

#include <QColor>
#include <QWidget>

// A row of dots, one per page, the current one in its own colour. It only shows where the
// musician is: clicks pass through it to whatever lies below.
class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    int numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(int count);
    // Clamped to the pages; -1 when there are none.
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page);

    QColor pageIndicatorTintColor() const { return pageColor_; }
    void setPageIndicatorTintColor(const QColor& color);
    // An invalid colour draws the current dot like the others.
    QColor currentPageIndicatorTintColor() const { return currentColor_; }
    void setCurrentPageIndicatorTintColor(const QColor& color);

    // The colour the dot of a page is drawn in.
    QColor colorOfPage(int page) const;

    static constexpr int dotDiameter = 7;
    static constexpr int dotSpacing = 9;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int numberOfPages_ = 0;
    int currentPage_ = -1;
    QColor pageColor_ { 0, 0, 0, 77 };
    QColor currentColor_ { Qt::black };
};
