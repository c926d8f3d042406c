/*
 * Provides the system wall clock as one function-local static instance, read through now().
 */
#include "platform/WallClock.h"

namespace {
class SystemWallClock : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
} // namespace

const WallClock& WallClock::system()
{
    static const SystemWallClock instance;
    return instance;
}
