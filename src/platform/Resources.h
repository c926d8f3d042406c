#pragma once

#include <QString>

// Where the application's resources (the patch, themes, images) are found:
// $VELTORO_RESOURCES, then the installed data folder, then the source tree.
class Resources {
public:
    static QString directory();
    // Absolute path of a resource file, or an empty string when it is missing.
    static QString path(const QString& name);
};
