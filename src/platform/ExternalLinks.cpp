/*
 * Reads each link setting as trimmed text, empty when unset.
 */
#include "platform/ExternalLinks.h"

#include "platform/UserDefaults.h"

QString ExternalLinks::text(const QString& key) const { return defaults_.string(key).value_or(QString()).trimmed(); }
