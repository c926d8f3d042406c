#pragma once

#include <QString>

// The version the build was made as: the project's version and the build number
// (VELTORO_BUILD_NUMBER at configure time).
namespace BuildInfo {
extern const char* const version;
extern const int buildNumber;
// "0.1.0 (build 1)".
QString versionText();
} // namespace BuildInfo
