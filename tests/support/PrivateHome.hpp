#pragma once
// A home of its own for a program that runs the whole client (the walk, the
// client benchmarks): HOME and the XDG folders point into a temporary folder,
// so that nothing the client writes (database, settings, caches, the
// single-instance socket) touches the user's own. Header only: it needs Qt
// Core, which the rest of the test support does not link.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <utility>

namespace brevanto::testing {

// `home` must outlive everything that runs under it; false when it could not be made.
inline bool usePrivateHome(const QTemporaryDir& home) {
    if (!home.isValid()) return false;
    for (const auto& [name, sub] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CACHE_HOME", "/.cache"},
                                    {"XDG_RUNTIME_DIR", "/run"}}) {
        const QString path = home.path() + QString::fromLatin1(sub);
        if (!QDir().mkpath(path)) return false;
        qputenv(name, path.toLocal8Bit());
    }
    // The runtime folder is the user's alone, as the desktop makes it.
    return QFile::setPermissions(home.path() + "/run",
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace brevanto::testing
