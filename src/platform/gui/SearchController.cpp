/*
 * Shows a search bar above a results view controller and slides it over a host widget.
 * setActive(true) first asks the delegate to present; if no host has been set by then, presentOver
 * uses fallbackHost_. presentOver moves the controller onto the host, follows its size through an
 * event filter and animates progress to 1. setActive(false) animates progress to 0, then hides,
 * returns to the constructor's parent, clears the field and tells the delegate. Every text change
 * asks the updater for new results, and updater and delegate read as null once a QObject-based one
 * is gone.
 */
#include "platform/gui/SearchController.h"

#include "platform/gui/ScheduledAnimation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVariantAnimation>

// With no results controller a plain ViewController is made; owner_ keeps the parent so dismissal
// can return to it.
SearchController::SearchController(ViewController* resultsController, QWidget* parent)
    : ViewController(parent)
    , results_(resultsController ? resultsController : new ViewController)
    , bar_(new QWidget(this))
    , field_(new QLineEdit(bar_))
    , cancel_(new QPushButton(tr("Cancel"), bar_))
    , owner_(parent)
{
    setObjectName(QStringLiteral("searchController"));
    // Reparented so it is owned by this controller and shown inside it.
    results_->setParent(this);
    bar_->setObjectName(QStringLiteral("searchBar"));
    bar_->setProperty("veltoroRole", "searchBar");
    bar_->setProperty("searchBarStyle", searchBarStyle);
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setClearButtonEnabled(true);
    field_->setFrame(false);
    // Lets Escape in the field dismiss the search; see eventFilter.
    field_->installEventFilter(this);
    cancel_->setObjectName(QStringLiteral("searchCancel"));
    cancel_->setFlat(true);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setProperty("veltoroRole", "barItem");
    layout->addWidget(field_, 1);
    layout->addWidget(cancel_);
    connect(field_, &QLineEdit::textChanged, this, [this] { updateResults(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { setActive(false); });
    // Hidden until presentOver shows it.
    hide();
}

void SearchController::setSearchResultsUpdater(SearchResultsUpdater* updater)
{
    updater_ = updater;
    // Records whether the updater is also a QObject, so updater() can tell when it has been
    // destroyed.
    updaterObject_ = dynamic_cast<QObject*>(updater);
    updaterIsObject_ = updaterObject_ != nullptr;
}

void SearchController::setDelegate(SearchControllerDelegate* delegate)
{
    delegate_ = delegate;
    delegateObject_ = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = delegateObject_ != nullptr;
}

SearchResultsUpdater* SearchController::updater() const
{
    // A non-QObject updater is returned as given; a QObject one yields null once updaterObject_
    // reads null.
    return updaterIsObject_ && !updaterObject_ ? nullptr : updater_;
}

SearchControllerDelegate* SearchController::delegate() const
{
    return delegateIsObject_ && !delegateObject_ ? nullptr : delegate_;
}

QString SearchController::text() const { return field_->text(); }

void SearchController::setPlaceholder(const QString& placeholder) { field_->setPlaceholderText(placeholder); }

void SearchController::updateResults()
{
    if (SearchResultsUpdater* updater = this->updater())
        updater->updateSearchResults(this);
}

void SearchController::setActive(bool active, bool animated)
{
    // For activation, active_ changes only in presentOver, so a delegate that presents nothing
    // leaves this repeatable.
    if (active == active_)
        return;
    if (active) {
        if (SearchControllerDelegate* delegate = this->delegate())
            delegate->presentSearchController(this);
        // When the delegate presented, host_ is already set and the fallback is skipped; with
        // neither, nothing shows.
        if (!host_ && fallbackHost_)
            presentOver(fallbackHost_, animated);
        return;
    }
    // Cleared before the delegate runs, so a nested setActive(false) from it returns at once.
    active_ = false;
    QPointer<SearchController> self(this);
    if (SearchControllerDelegate* delegate = this->delegate())
        delegate->willDismissSearchController(this);
    // The delegate may have destroyed this controller.
    if (!self)
        return;
    results_->beginAppearanceTransition(false, animated);
    emit activeChanged(false);
    animate(0.0, animated, [this] {
        hide();
        results_->endAppearanceTransition();
        if (host_)
            host_->removeEventFilter(this);
        host_ = nullptr;
        // Undoes presentOver's reparenting onto the host.
        if (owner_ && parentWidget() != owner_)
            setParent(owner_);
        // The next search starts empty; clearing is not a search of its own.
        const QSignalBlocker blocker(field_);
        // The blocker keeps textChanged from triggering updateResults.
        field_->clear();
        if (SearchControllerDelegate* delegate = this->delegate())
            delegate->didDismissSearchController(this);
    });
}

void SearchController::presentOver(QWidget* host, bool animated)
{
    // No host, or already shown: nothing happens.
    if (!host || active_)
        return;
    active_ = true;
    host_ = host;
    // setParent hides a widget, so show() below is required after it.
    if (parentWidget() != host)
        setParent(host);
    host->installEventFilter(this);
    setGeometry(host->rect());
    cancel_->show();
    show();
    // Above the host's other children, so it covers them.
    raise();
    results_->show();
    results_->beginAppearanceTransition(true, animated);
    emit activeChanged(true);
    animate(1.0, animated, [this] { results_->endAppearanceTransition(); });
    field_->setFocus(Qt::OtherFocusReason);
    // Runs a search for the current, normally empty, text at once.
    updateResults();
}

void SearchController::animate(qreal target, bool animated, std::function<void()> done)
{
    // The running move is replaced and its done never runs.
    animation_.stop();
    if (!animated) {
        setProgress(target);
        if (done)
            done();
        return;
    }
    animation_.run(
        progress_, target, transitionMilliseconds, QEasingCurve::OutCubic, transitionScheduler(), std::move(done));
}

void SearchController::setProgress(qreal progress)
{
    progress_ = progress;
    // The bar slides down from above the top edge; the results fill the rest.
    bar_->setGeometry(0, int(-(1.0 - progress) * barHeight), width(), barHeight);
    results_->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
}

bool SearchController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        setGeometry(host_->rect());
    if (watched == field_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        setActive(false);
        // Consumed so neither the field nor the host acts on Escape as well.
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

void SearchController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    // Reapplies the current progress so bar and results take the new width.
    setProgress(progress_);
}
