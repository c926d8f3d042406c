#pragma once

#include "platform/AlertPresenter.h"

#include <vector>

// Collects the alerts shown to the user, and those taken back (they stay in `alerts` too);
// the current presenter while it lives.
class RecordingAlertPresenter : public AlertPresenter {
public:
    RecordingAlertPresenter() { AlertPresenter::setCurrent(this); }
    ~RecordingAlertPresenter() override { AlertPresenter::setCurrent(nullptr); }
    void present(const Alert& alert) override { alerts.push_back(alert); }
    int withdraw(const std::function<bool(const Alert&)>& matches) override
    {
        int count = 0;
        for (const Alert& alert : alerts) {
            if (matches(alert)) {
                withdrawn.push_back(alert);
                ++count;
            }
        }
        return count;
    }
    std::vector<Alert> alerts;
    std::vector<Alert> withdrawn;
};
