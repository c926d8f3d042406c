/*
 * Keeps a pointer to the installed permission, which it does not own, and falls back to a static
 * default object that answers granted.
 */
#include "platform/RecordPermission.h"

namespace {
RecordPermission* installedPermission = nullptr;
}

RecordPermission& RecordPermission::current()
{
    static RecordPermission standIn;
    return installedPermission ? *installedPermission : standIn;
}

void RecordPermission::setCurrent(RecordPermission* permission) { installedPermission = permission; }
