#pragma once

#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ViewController.h"

#include <QPointer>

class QLineEdit;
class QPushButton;
class SearchController;

// Runs the search: told on every change of the text (and when the search opens).
class SearchResultsUpdater {
public:
    virtual ~SearchResultsUpdater() = default;
    virtual void updateSearchResults(SearchController* searchController) = 0;
};

// Decides where the search shows and hears it come and go. Without a delegate, or when
// presentSearchController does not present it, activation shows it over the fallback
// host (see setActive).
class SearchControllerDelegate {
public:
    virtual ~SearchControllerDelegate() = default;
    // Asked to show the search: call presentOver() with the screen to show it over.
    virtual void presentSearchController(SearchController*) { }
    virtual void willDismissSearchController(SearchController*) { }
    virtual void didDismissSearchController(SearchController*) { }
};

// The search entry: a search bar (placeholder, minimal style, "searchBar" theme role,
// cancel button) and the results screen under it. While the search is active both cover
// the screen it is shown over, the bar at the top and the results over the rest (over the
// list they search). It never dims what it covers and leaves every navigation bar as it
// is: being shown over a screen is all it does to it. It slides in and out over 0.3 s on
// the transition scheduler; the results screen gets its lifecycle calls.
//
// The cancel button (and Escape) closes the search and clears the text.
class SearchController : public ViewController {
    Q_OBJECT
public:
    explicit SearchController(ViewController* resultsController, QWidget* parent = nullptr);

    ViewController* searchResultsController() const { return results_; }
    // Held weakly when they are QObjects.
    void setSearchResultsUpdater(SearchResultsUpdater* updater);
    void setDelegate(SearchControllerDelegate* delegate);

    QWidget* searchBar() const { return bar_; }
    QLineEdit* searchField() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString text() const;
    void setPlaceholder(const QString& placeholder);
    // Minimal: the bar's own background only, no frame around the field.
    static constexpr const char* searchBarStyle = "minimal";
    static constexpr int barHeight = 56;

    bool isActive() const { return active_; }
    // Opening asks the delegate to present it; when nothing is presented it shows over
    // the fallback host. Closing hides it from wherever it shows.
    void setActive(bool active, bool animated = true);
    void setFallbackHost(QWidget* host) { fallbackHost_ = host; }
    // Shows the search over the host (the delegate's part of opening): a screen, or any
    // widget such as the tab container's content.
    void presentOver(QWidget* host, bool animated);
    QWidget* host() const { return host_; }

    // It never dims or hides anything.
    static constexpr bool obscuresBackgroundDuringPresentation = false;
    static constexpr bool hidesNavigationBarDuringPresentation = false;

signals:
    void activeChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setProgress(qreal progress);
    void animate(qreal target, bool animated, std::function<void()> done);
    void updateResults();
    SearchResultsUpdater* updater() const;
    SearchControllerDelegate* delegate() const;

    ViewController* results_;
    QWidget* bar_;
    QLineEdit* field_;
    QPushButton* cancel_;
    SearchResultsUpdater* updater_ = nullptr;
    QPointer<QObject> updaterObject_;
    bool updaterIsObject_ = false;
    SearchControllerDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    bool delegateIsObject_ = false;
    QPointer<QWidget> host_;
    QPointer<QWidget> fallbackHost_;
    QPointer<QWidget> owner_;
    ProgressAnimation animation_ { this, [this](qreal progress) { setProgress(progress); } };
    bool active_ = false;
    qreal progress_ = 0.0;
};
