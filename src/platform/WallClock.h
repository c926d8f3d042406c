#pragma once

#include <QDateTime>

// The time of day, which decides calendar days. Elapsed time is never read from it: the
// musician or the network may set it back or forward at any moment.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime now() const = 0;

    // The system's clock, in local time.
    static const WallClock& system();
};

// A wall clock that shows what it was last set to, for tests.
class SettableWallClock : public WallClock {
public:
    explicit SettableWallClock(QDateTime time = QDateTime::currentDateTime())
        : time_(std::move(time))
    {
    }

    QDateTime now() const override { return time_; }
    void set(QDateTime time) { time_ = std::move(time); }
    void advance(qint64 milliseconds) { time_ = time_.addMSecs(milliseconds); }

private:
    QDateTime time_;
};
