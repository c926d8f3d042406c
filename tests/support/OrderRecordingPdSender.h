#pragma once

#include "support/RecordingPdSender.h"

#include <QVariant>
#include <functional>
#include <string>
#include <vector>

// A recording sender that also notes, at the moment of each float sent, what the test's
// probes answer: typically the value stored under a settings key and how many events were
// already logged. A send that sees the new value stored and nothing logged yet shows the
// order set, store, send, log.
class OrderRecordingPdSender : public RecordingPdSender {
public:
    struct Observation {
        std::string receiver;
        float value = 0;
        QVariant stored;
        int logged = 0;
    };

    std::function<QVariant()> storedProbe;
    std::function<int()> loggedProbe;
    std::vector<Observation> observations;

    bool sendFloat(float value, const std::string& receiver) override
    {
        observations.push_back(
            { receiver, value, storedProbe ? storedProbe() : QVariant(), loggedProbe ? loggedProbe() : 0 });
        return RecordingPdSender::sendFloat(value, receiver);
    }
};
