/*
 * Pages the delegate's widgets side by side inside a scroll view that is built the first time the
 * controller is shown. loadViewIfNeeded creates the scroll view once. viewDidLoad then reads the
 * pages and the initial page from the delegate, moves the pages into the content view and lays
 * them out. After that, the page list stays as read. layoutPages makes the content view one
 * viewport width per page and sets the offset, and each resize of the viewport reruns it on the
 * page that was showing.
 */
#include "ui/ScrollViewController.h"

#include "ui/ControlContainableScrollView.h"
#include "ui/ScrollViewControllerDelegate.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

ScrollViewController::ScrollViewController(QWidget* parent)
    : QWidget(parent)
    , contentView_(new QWidget(this))
{
    // The content view stays empty and hidden until viewDidLoad puts it into the scroll view.
    contentView_->setGeometry(0, 0, 0, 0);
    contentView_->hide();
}

std::optional<QList<QWidget*>> ScrollViewController::viewControllers() const
{
    if (!viewControllers_)
        return std::nullopt;
    QList<QWidget*> pages;
    for (const QPointer<QWidget>& page : *viewControllers_)
        pages.append(page.data());
    return pages;
}

void ScrollViewController::showEvent(QShowEvent* event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void ScrollViewController::loadViewIfNeeded()
{
    // Because of this guard, every show after the first skips straight to the base handler.
    if (scrollView_)
        return;
    scrollView_ = new ControlContainableScrollView(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setPagingEnabled(true);
    scrollView_->setScrollEnabled(false);
    scrollView_->setWidgetResizable(false);
    // Clear: what lies behind shows through, and the pages paint their own backgrounds.
    scrollView_->setAutoFillBackground(false);
    scrollView_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView_);
    viewDidLoad();
}

void ScrollViewController::viewDidLoad()
{
    scrollView_->setWidget(contentView_);
    contentView_->show();
    scrollView_->viewport()->installEventFilter(this);
    // The delegate is looked up on each scroll, so a delegate that was replaced or destroyed after
    // loading is honoured.
    auto didScroll = [this] {
        if (ScrollViewControllerDelegate* delegate = delegate_.get())
            delegate->scrollViewControllerDidScroll();
    };
    connect(scrollView_, &ScrollView::didScroll, this, didScroll);

    ScrollViewControllerDelegate* delegate = delegate_.get();
    const std::optional<QList<QWidget*>> pages = delegate ? delegate->viewControllers() : std::nullopt;
    viewControllers_.reset();
    if (pages) {
        viewControllers_.emplace();
        // Null pages keep their entry so indices still match the delegate's list; layout leaves
        // their slot empty.
        for (QWidget* page : *pages) {
            viewControllers_->append(page);
            if (page) {
                page->setParent(contentView_);
                page->show();
            }
        }
    }
    // A page other than 0 is chosen only when the delegate names a widget that is in the list.
    // Otherwise page 0 shows and currentPage_ keeps its value.
    int initialPage = 0;
    if (delegate && pages) {
        const int index = int(pages->indexOf(delegate->initialViewController()));
        if (delegate->initialViewController() && index >= 0) {
            currentPage_ = index;
            initialPage = index;
        }
    }
    layoutPages(initialPage);
}

bool ScrollViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (scrollView_ && watched == scrollView_->viewport() && event->type() == QEvent::Resize) {
        // Stay on the page that was shown before the size changed.
        const int oldWidth
            = contentView_->width() / std::max<qsizetype>(1, viewControllers_ ? viewControllers_->size() : 1);
        // Converts the offset back into a page at the old width. For example, 960 px of content
        // over 3 pages gives 320, and an offset of 640 rounds to page 2. Before the first layout
        // the width is 0, so currentPage_ is used.
        const int page = oldWidth > 0 ? qRound(double(scrollView_->contentOffset().x()) / oldWidth) : currentPage_;
        layoutPages(page);
    }
    return QWidget::eventFilter(watched, event);
}

void ScrollViewController::layoutPages(int keepPage)
{
    // Each page fills the viewport. A 320×480 viewport with 3 pages gives 960×480 of content and a
    // range of 0 to 640, and keepPage 2 gives an offset of 640.
    const QSize page = scrollView_->viewport()->size();
    const int count = viewControllers_ ? int(viewControllers_->size()) : 0;
    contentView_->resize(page.width() * count, page.height());
    for (int index = 0; index < count; ++index) {
        if (QWidget* controller = (*viewControllers_)[index])
            controller->setGeometry(index * page.width(), 0, page.width(), page.height());
    }
    // The scroll area learns the new content width only from a later resize event when the
    // view is not visible yet; the range is set here so the offset is not clamped meanwhile.
    scrollView_->horizontalScrollBar()->setRange(0, std::max(0, contentView_->width() - page.width()));
    scrollView_->setContentOffset(QPoint(page.width() * keepPage, 0));
}
