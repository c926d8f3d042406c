#pragma once

#include <QString>

// A failure of the database layer, carried as a value: nothing here throws past
// the layer's own functions.
struct DatabaseError {
    enum class Kind {
        none,
        fileAccess, // the file is not a database this library can read (an encrypted file, say)
        other,
    };

    Kind kind = Kind::none;
    int code = 0;
    QString message;

    explicit operator bool() const { return kind != Kind::none; }
    QString description() const { return message; }
};
