#pragma once
// The application's version texts, from the version CMake generated at build
// time: "—" (an em dash) when a part was not given to the build.
#include <QString>

namespace brevanto {

QString appVersionString();
QString appBuildNumber();

}  // namespace brevanto
