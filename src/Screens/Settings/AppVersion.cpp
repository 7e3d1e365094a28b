/*
 * Reads the build's version and build number as UTF-8, trims them, and shows a dash for a null or
 * blank value.
 */
#include "Screens/Settings/AppVersion.hpp"

#include "Screens/Settings/BuildVersion.hpp"

namespace brevanto {

namespace {
QString orDash(const char* text) {
    const QString value = QString::fromUtf8(text).trimmed();
    return value.isEmpty() ? QStringLiteral("—") : value;
}
}  // namespace

QString appVersionString() { return orDash(build::kVersion); }
QString appBuildNumber() { return orDash(build::kBuildNumber); }

}  // namespace brevanto
