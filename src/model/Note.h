#pragma once

#include <QString>

// One pitch-class name: the spelling shown first and its enharmonic spelling.
// `equivalent` may equal `name` and may be empty.
struct Note {
    QString name;
    QString equivalent;

    bool operator==(const Note&) const = default;
};
