#pragma once

#include <QString>

// A failure of the database layer, carried as a value: nothing here throws past
// the layer's own functions.
struct DatabaseError {
    enum class Kind {
        none,
        fileAccess, // the file is not a database this library can read (an encrypted file, say)
        damaged, // the file reads as damaged: a page or its schema is not what it must be
        newerVersion, // written by a newer version of the application: never touched
        locked, // another program holds the file
        unwritable, // the file or its folder cannot be written or made
        noSpace, // the disk (or the user's quota) is full
        ioError, // the disk failed to read or write
        other, // anything else
    };

    Kind kind = Kind::none;
    int code = 0;
    QString message;

    explicit operator bool() const { return kind != Kind::none; }
    QString description() const { return message; }
};
