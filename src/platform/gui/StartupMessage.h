#pragma once

#include <QString>

// What a start that ends before its window says: always on stderr ("veltoro: TEXT"), and
// in a message box as well where a display can show one (a QApplication on a real display,
// not the offscreen or minimal platform), since a start from the desktop has no terminal.
class StartupMessage {
public:
    StartupMessage() = delete;

    static bool canShowWindow();
    // Returns once the message box is closed.
    static void show(const QString& title, const QString& text);
};
