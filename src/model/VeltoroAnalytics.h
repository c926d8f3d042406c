#pragma once

#include "model/VeltoroAppEvent.h"
#include "platform/AnalyticsFanOut.h"

// The application's analytics wrapper: logs VeltoroAppEvent values through a
// fan-out whose one provider forwards to the process's AnalyticsClient.
class VeltoroAnalytics {
public:
    static VeltoroAnalytics& shared();

    void log(const VeltoroAppEvent& event) const { analytics.log(event); }

    AnalyticsFanOut<VeltoroAppEvent> analytics;

private:
    VeltoroAnalytics();
};

// Logs one event through the shared wrapper.
inline void logAppEvent(const VeltoroAppEvent& event) { VeltoroAnalytics::shared().log(event); }
