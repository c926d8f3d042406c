/*
 * Builds a screen with a titled switch, a peer-count label and an explanation, all coloured
 * through ThemeBinding keys. Toggling the switch calls setEnabled only when the session reports
 * another state, then refresh reads the state back. While the screen is shown, a self-rescheduling
 * one-second timer keeps the label current; disappearing or being destroyed cancels it.
 */
#include "platform/gui/LinkSettingsViewController.h"

#include "platform/Scheduler.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SwitchRow.h"
#include "platform/gui/ThemeBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <chrono>

LinkSettingsViewController::LinkSettingsViewController(Session session, QWidget* parent)
    : ViewController(parent)
    , session_(std::move(session))
    , switch_(new FormSwitch)
    , peers_(new QLabel)
{
    NavigationItem::of(this)->setTitle(QStringLiteral("Ableton Link"));
    ThemeBinding::backgroundColor(this, QStringLiteral("TableView.cellBackgroundColor"));
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* switchLine = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Ableton Link"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    ThemeBinding::textColor(title, QStringLiteral("Global.textColor"));
    switchLine->addWidget(title, 1);
    switch_->setObjectName(QStringLiteral("linkEnabled"));
    switch_->setAccessibleName(QStringLiteral("Ableton Link"));
    ThemeBinding::tintColor(switch_, QStringLiteral("Global.tintColor"));
    switchLine->addWidget(switch_);
    layout->addLayout(switchLine);

    peers_->setObjectName(QStringLiteral("linkPeers"));
    ThemeBinding::textColor(peers_, QStringLiteral("Global.textColor"));
    layout->addWidget(peers_);

    auto* explanation = new QLabel(QStringLiteral("Turning this on shares tempo and beat with other applications that "
                                                  "use Ableton Link on this network."));
    explanation->setWordWrap(true);
    QFont small = explanation->font();
    small.setPixelSize(13);
    explanation->setFont(small);
    ThemeBinding::textColor(explanation, QStringLiteral("Global.secondaryTextColor"));
    layout->addWidget(explanation);
    layout->addStretch(1);

    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        // Both functions are needed to change anything. If isEnabled is missing, the following
        // refresh sees false and sets the switch back off.
        if (session_.setEnabled && session_.isEnabled && session_.isEnabled() != on)
            session_.setEnabled(on);
        refresh();
    });
    refresh();
}

// Cancels a pending tick so it does not outlive the screen.
LinkSettingsViewController::~LinkSettingsViewController() { refreshTimer_.dispose(); }

QString LinkSettingsViewController::peersText(std::size_t peers)
{
    // 1 gives the singular; 0 and every other count give the plural, as in "Connected to 0 apps".
    if (peers == 1)
        return QStringLiteral("Connected to 1 app");
    return QStringLiteral("Connected to %1 apps").arg(peers);
}

void LinkSettingsViewController::refresh()
{
    const bool enabled = session_.isEnabled && session_.isEnabled();
    if (switch_->isChecked() != enabled) {
        // Without the blocker, setting the switch would emit toggled and call setEnabled again.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(enabled);
    }
    // A missing numPeers counts as 0 peers.
    const std::size_t peers = enabled && session_.numPeers ? session_.numPeers() : 0;
    peers_->setText(enabled ? peersText(peers) : QStringLiteral("Not connected"));
}

void LinkSettingsViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    refresh();
    scheduleRefresh();
}

void LinkSettingsViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    refreshTimer_.dispose();
}

// An explicitly set scheduler comes first, then the navigation screen's, then the main one.
Scheduler& LinkSettingsViewController::refreshScheduler() const
{
    if (scheduler_)
        return *scheduler_;
    if (NavigationController* navigation = NavigationController::of(this))
        return navigation->transitionScheduler();
    return Scheduler::main();
}

void LinkSettingsViewController::scheduleRefresh()
{
    // Only one tick is ever pending. Each tick schedules the next, so the chain runs until
    // disposed; the QPointer covers a scheduler that outlives the screen.
    refreshTimer_.dispose();
    QPointer<LinkSettingsViewController> self(this);
    refreshTimer_ = refreshScheduler().schedule(std::chrono::seconds(1), [self] {
        if (!self)
            return;
        self->refresh();
        self->scheduleRefresh();
    });
}
