#pragma once

#include "platform/Disposable.h"
#include "platform/gui/ViewController.h"

#include <cstddef>
#include <functional>

class FormSwitch;
class QLabel;
class Scheduler;

// The tempo library's settings screen for one network tempo session: a switch that joins
// or leaves the session, the number of peers (refreshed each second while shown) and a
// word on what joining means. It reaches the session only through the three operations
// it is given, so it knows nothing of the audio engine.
class LinkSettingsViewController : public ViewController {
    Q_OBJECT
public:
    struct Session {
        std::function<bool()> isEnabled;
        std::function<void(bool)> setEnabled;
        std::function<std::size_t()> numPeers;
    };

    explicit LinkSettingsViewController(Session session, QWidget* parent = nullptr);
    ~LinkSettingsViewController() override;

    FormSwitch* enabledSwitch() const { return switch_; }
    QLabel* peersLabel() const { return peers_; }
    // The clock of the peer refresh; unless set, the one of the navigation screen it is
    // shown in (whose animations it follows), else the main scheduler.
    void setRefreshScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }
    // Reads the session's state into the screen now.
    void refresh();
    static QString peersText(std::size_t peers);

protected:
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void scheduleRefresh();
    Scheduler& refreshScheduler() const;

    Session session_;
    FormSwitch* switch_;
    QLabel* peers_;
    Scheduler* scheduler_ = nullptr;
    Disposable refreshTimer_;
};
