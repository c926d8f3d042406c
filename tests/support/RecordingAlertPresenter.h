#pragma once

#include "platform/AlertPresenter.h"

#include <vector>

// Collects the alerts shown to the user; the current presenter while it lives.
class RecordingAlertPresenter : public AlertPresenter {
public:
    RecordingAlertPresenter() { AlertPresenter::setCurrent(this); }
    ~RecordingAlertPresenter() override { AlertPresenter::setCurrent(nullptr); }
    void present(const Alert& alert) override { alerts.push_back(alert); }
    std::vector<Alert> alerts;
};
