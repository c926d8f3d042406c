#include "platform/RecordPermission.h"

namespace {
RecordPermission* installed = nullptr;
}

RecordPermission& RecordPermission::current()
{
    static RecordPermission standIn;
    return installed ? *installed : standIn;
}

void RecordPermission::setCurrent(RecordPermission* permission) { installed = permission; }
