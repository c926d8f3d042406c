#pragma once

#include <QList>
#include <optional>

class QWidget;

// What a ScrollViewController shows: its pages, the one to show first, and a call on every scroll.
class ScrollViewControllerDelegate {
public:
    virtual ~ScrollViewControllerDelegate() = default;
    virtual std::optional<QList<QWidget*>> viewControllers() const = 0;
    virtual QWidget* initialViewController() const = 0;
    virtual void scrollViewControllerDidScroll() = 0;
};
