#pragma once

#include <QString>
#include <any>

// A posted notification: its name and an optional object (empty when none).
struct Notification {
    QString name;
    std::any object;
};
