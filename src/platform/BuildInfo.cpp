/*
 * Fixes the version and build number from the build's definitions and formats them together as one
 * text.
 */
#include "platform/BuildInfo.h"

namespace BuildInfo {
const char* const version = VELTORO_VERSION;
const int buildNumber = VELTORO_BUILD_NUMBER;

QString versionText() { return QStringLiteral("%1 (build %2)").arg(QLatin1String(version)).arg(buildNumber); }
} // namespace BuildInfo
