#pragma once

#include "model/Session.h"
#include "platform/AlertPresenter.h"
#include "platform/Disposable.h"
#include "support/RecordingAnalyticsProvider.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

class RecordService;

// Collects the alerts shown to the user.
class RecordingAlerts : public AlertPresenter {
public:
    void present(const Alert& alert) override { alerts.push_back(alert); }
    std::vector<Alert> alerts;
};

// What a RecordService test needs around it: folders, database and settings of
// its own (practice scores on, tolerance 6 cents, reverb off), with the analytics,
// the alerts and the did-complete notifications recorded. Restores the shared
// state when it goes.
class RecordServiceEnvironment {
public:
    RecordServiceEnvironment();
    ~RecordServiceEnvironment();
    RecordServiceEnvironment(const RecordServiceEnvironment&) = delete;
    RecordServiceEnvironment& operator=(const RecordServiceEnvironment&) = delete;

    std::vector<Session> storedRecordings() const;

    QTemporaryDir root;
    RecordingAlerts alerts;
    std::shared_ptr<RecordingAnalyticsProvider> analytics = RecordingAnalyticsProvider::install();
    Disposable completed;
    std::vector<Session> posted;
};

// A stopped take's session follows once its file is whole: waits (generously) until it is.
bool waitUntilWhole(RecordService& service);
// Stops the running take and waits until its file is whole; true when both happened.
bool stopTake(RecordService& service);
