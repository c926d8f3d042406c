#pragma once

#include <QList>
#include <QWidget>
#include <optional>

class ControlContainableScrollView;
class ScrollViewControllerDelegate;

// A horizontal pager: the delegate's pages side by side, each as wide as the view, in a
// ControlContainableScrollView that the user cannot scroll; pages change only in code.
// The view is built when it is first shown (or by loadViewIfNeeded()), so the delegate is
// set before that.
class ScrollViewController : public QWidget {
    Q_OBJECT
public:
    explicit ScrollViewController(QWidget* parent = nullptr);

    // Not owned; the pages it names become children of the content view.
    void setDelegate(ScrollViewControllerDelegate* delegate) { delegate_ = delegate; }
    ScrollViewControllerDelegate* delegate() const { return delegate_; }

    void loadViewIfNeeded();
    bool isViewLoaded() const { return scrollView_ != nullptr; }

    ControlContainableScrollView* scrollView() const { return scrollView_; }
    QWidget* contentView() const { return contentView_; }
    int currentPage() const { return currentPage_; }
    const std::optional<QList<QWidget*>>& viewControllers() const { return viewControllers_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    void layoutPages(int keepPage);

    QWidget* contentView_;
    int currentPage_ = 0;
    std::optional<QList<QWidget*>> viewControllers_;
    ScrollViewControllerDelegate* delegate_ = nullptr;
    ControlContainableScrollView* scrollView_ = nullptr;
};
