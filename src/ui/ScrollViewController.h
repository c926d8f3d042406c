#pragma once

#include "ui/ScrollViewControllerDelegate.h"
#include "ui/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class ControlContainableScrollView;

// A horizontal pager: the delegate's pages side by side, each as wide as the view, in a
// ControlContainableScrollView that the user cannot scroll; pages change only in code.
// The view is built when it is first shown (or by loadViewIfNeeded()), so the delegate is
// set before that.
class ScrollViewController : public QWidget {
    Q_OBJECT
public:
    explicit ScrollViewController(QWidget* parent = nullptr);

    // Not owned, and held weakly: a delegate that is a QObject is never called once it
    // is destroyed. The pages it names become children of the content view.
    void setDelegate(ScrollViewControllerDelegate* delegate) { delegate_.set(delegate); }
    ScrollViewControllerDelegate* delegate() const { return delegate_.get(); }

    void loadViewIfNeeded();
    bool isViewLoaded() const { return scrollView_ != nullptr; }

    ControlContainableScrollView* scrollView() const { return scrollView_; }
    QWidget* contentView() const { return contentView_; }
    int currentPage() const { return currentPage_; }
    // The pages as the delegate gave them; a page destroyed since reads as null.
    std::optional<QList<QWidget*>> viewControllers() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void layoutPages(int keepPage);

    QWidget* contentView_;
    int currentPage_ = 0;
    // Weak: a page may be destroyed by whoever made it; layout then skips it.
    std::optional<QList<QPointer<QWidget>>> viewControllers_;
    WeakDelegate<ScrollViewControllerDelegate> delegate_;
    ControlContainableScrollView* scrollView_ = nullptr;
};
