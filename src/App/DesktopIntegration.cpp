#include "App/DesktopIntegration.hpp"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "APIClient/HTTPTransport.hpp"
#include "App/DesktopApplicationBus.hpp"
#include "Support/Log.hpp"
#include "Support/ProgramFiles.hpp"
#include "Support/UUID.hpp"

namespace brevanto::DesktopIntegration {

namespace fs = std::filesystem;

namespace {

// One argument of an Exec key: quoted, with the characters that the
// desktop-entry format reserves inside quotes escaped, then escaped once
// more as a string value; "%" doubled so it is no field code.
std::string execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) throw std::invalid_argument("executable path holds a control character");
        switch (c) {
            case '"': quoted += "\\\\\""; break;
            case '`': quoted += "\\\\`"; break;
            case '$': quoted += "\\\\$"; break;
            case '\\': quoted += "\\\\\\\\"; break;
            case '%': quoted += "%%"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

fs::path schemeHandlerBeside(const fs::path& executable) {
    const fs::path forwarder = executable.parent_path() / "brevanto-open";
    return ::access(forwarder.c_str(), X_OK) == 0 ? forwarder : executable;
}

std::string desktopEntryText(const fs::path& executable, const std::vector<std::string>& extraMimeTypes) {
    std::string mimeTypes = std::string(kSchemeMimeType) + ";";
    for (const auto& type : extraMimeTypes) {
        if (type.find_first_of(";\n\r") != std::string::npos) throw std::invalid_argument("bad MIME type");
        mimeTypes += type + ";";
    }
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.4\n";
    text += "Name=Brevanto\n";
    text += "Comment=Facturen en boekhouding\n";
    text += "Icon=nl.brevanto.Brevanto\n";
    text += "Exec=" + execArgument(executable.string()) + " %u\n";
    text += "DBusActivatable=true\n";
    text += "Terminal=false\n";
    text += "Categories=Office;Finance;\n";
    text += "MimeType=" + mimeTypes + "\n";
    text += "StartupNotify=true\n";
    return text;
}

std::vector<fs::path> systemDataFolders() {
    std::vector<fs::path> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const fs::path folder(list.substr(start, end - start));
        if (folder.is_absolute()) folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

bool installedEntryExists(const std::vector<fs::path>& dataFolders) {
    std::error_code error;
    return std::any_of(dataFolders.begin(), dataFolders.end(), [&](const fs::path& folder) {
        return fs::is_regular_file(folder / "applications" / kDesktopFileName, error);
    });
}

bool desktopPortalInstalled(const std::vector<fs::path>& dataFolders) {
    std::error_code error;
    if (fs::exists("/.flatpak-info", error) || std::getenv("SNAP") != nullptr) return true;
    std::vector<fs::path> folders{applicationsFolder().parent_path()};
    folders.insert(folders.end(), dataFolders.begin(), dataFolders.end());
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
        return fs::is_regular_file(folder / "dbus-1" / "services" / "org.freedesktop.portal.Desktop.service", error);
    });
}

fs::path applicationsFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome != '\0' && fs::path(dataHome).is_absolute()) {
        return fs::path(dataHome) / "applications";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / ".local" / "share" / "applications";
}

bool installDesktopEntry(const fs::path& folder, const fs::path& executable,
                         const std::vector<std::string>& extraMimeTypes, bool makeDefault) {
    std::string text;
    try {
        text = desktopEntryText(executable, extraMimeTypes);
    } catch (const std::invalid_argument& error) {
        Log::console("DesktopIntegration", std::string("no desktop entry: ") + error.what());
        return false;
    }
    if (!writeFileIfChanged(folder / kDesktopFileName, text)) return false;
    if (!makeDefault) return true;
    QProcess::startDetached(QStringLiteral("xdg-mime"),
                            {QStringLiteral("default"), QString::fromUtf8(kDesktopFileName.data(), kDesktopFileName.size()),
                             QString::fromUtf8(kSchemeMimeType.data(), kSchemeMimeType.size())});
    QProcess::startDetached(QStringLiteral("update-desktop-database"), {QString::fromStdString(folder.string())});
    return true;
}

bool writeFileIfChanged(const fs::path& file, const std::string& text) {
    std::error_code error;
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0644 &&
        readFile(file) == text) {
        return true;
    }
    const fs::path folder = file.parent_path();
    try {
        // A folder made here is the user's alone (0700), whatever the umask:
        // whoever could write in it could put a scheme handler there.
        makePrivateFolder(folder);
    } catch (const fs::filesystem_error& failure) {
        Log::console("DesktopIntegration", std::string("no folder for ") + file.filename().string() + ": " + failure.what());
        return false;
    }
    const fs::path aside = folder / ("." + makeUUID() + ".part");
    {
        // Readable by the desktop, writable by nobody else, whatever the umask.
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool written = ::fchmod(fd, 0644) == 0;
        std::size_t at = 0;
        while (written && at < text.size()) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) at += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) written = false;
        if (!written) {
            fs::remove(aside, error);
            return false;
        }
    }
    fs::rename(aside, file, error);
    if (error) {
        std::error_code ignored;
        fs::remove(aside, ignored);
        return false;
    }
    return true;
}

namespace {

// The first word of an Exec value: quoted ("…", with \", \`, \$ and \\
// escaped) or up to the first space.
std::string firstExecWord(std::string_view value) {
    std::string word;
    if (value.empty() || value.front() != '"') {
        const std::size_t end = value.find(' ');
        return std::string(value.substr(0, end));
    }
    for (std::size_t at = 1; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '"') return word;
        if (c == '\\' && at + 1 < value.size()) {
            word += value[++at];
            continue;
        }
        word += c;
    }
    return {};  // no closing quote
}

// A desktop entry's string value with its escapes (\s, \n, \t, \r, \\) read.
std::string unescapedValue(std::string_view value) {
    std::string out;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\' || at + 1 == value.size()) {
            out += value[at];
            continue;
        }
        switch (const char next = value[++at]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            default: out += next;
        }
    }
    return out;
}

// The text of `file` when it is a plain file (a link is never followed).
std::optional<std::string> plainFileText(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < 65536) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        if (n >= 0) text = bytes.substr(0, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<fs::path> execProgram(std::string_view text, bool busService) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("Exec=")) continue;
        const std::string value = busService ? std::string(line.substr(5)) : unescapedValue(line.substr(5));
        std::string word = firstExecWord(value);
        if (!busService) {
            // "%%" stands for one "%" (no field code).
            for (std::size_t at = word.find("%%"); at != std::string::npos; at = word.find("%%", at + 1)) word.erase(at, 1);
        }
        if (word.empty()) return std::nullopt;
        return fs::path(word);
    }
    return std::nullopt;
}

std::vector<fs::path> removeEntriesOfUntrustedPrograms(const std::vector<OwnEntry>& entries) {
    std::vector<fs::path> removed;
    for (const OwnEntry& entry : entries) {
        const auto text = plainFileText(entry.file);
        if (!text) continue;
        const auto program = execProgram(*text, entry.busService);
        // A program that is gone can be put there by whoever may create its
        // path; one that others may change is not the user's to start.
        if (program && program->is_absolute() && isTrustedPath(*program)) continue;
        std::error_code error;
        if (fs::remove(entry.file, error)) {
            Log::notice(LogCategory::app, "[DesktopIntegration] removed " + entry.file.string() +
                                              ": its program is gone or not this user's");
            removed.push_back(entry.file);
        }
    }
    return removed;
}

void removeEntriesStarting(const std::vector<OwnEntry>& entries, const std::vector<fs::path>& programs) {
    for (const OwnEntry& entry : entries) {
        const auto text = plainFileText(entry.file);
        if (!text) continue;
        const auto program = execProgram(*text, entry.busService);
        if (!program || std::find(programs.begin(), programs.end(), *program) == programs.end()) continue;
        std::error_code error;
        fs::remove(entry.file, error);
    }
}

std::string dbusServiceText(const fs::path& executable) {
    const std::string path = executable.string();
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) throw std::invalid_argument("executable path holds a control character");
    }
    // The bus splits Exec like a shell; quoted, with its quoting characters escaped.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += "\"";
    return "[D-BUS Service]\nName=" + std::string(DesktopApplicationBus::kServiceName) + "\nExec=" + quoted + "\n";
}

fs::path dbusServicesFolder() { return applicationsFolder().parent_path() / "dbus-1" / "services"; }

bool installDBusService(const fs::path& folder, const fs::path& executable) {
    std::string text;
    try {
        text = dbusServiceText(executable);
    } catch (const std::invalid_argument& error) {
        Log::console("DesktopIntegration", std::string("no bus service: ") + error.what());
        return false;
    }
    return writeFileIfChanged(folder / (std::string(DesktopApplicationBus::kServiceName) + ".service"), text);
}

std::vector<std::string> takeSchemeArguments(int argc, char** argv) {
    std::vector<std::string> taken;
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        if (argument == nullptr) continue;
        const std::string_view text(argument);
        if (text.size() < 9 || lowered(text.substr(0, 9)) != "brevanto:") continue;
        taken.emplace_back(text);
        // Volatile, so the stores are not optimised away.
        volatile char* bytes = argument;
        for (std::size_t at = 0; at < text.size(); ++at) bytes[at] = '\0';
    }
    return taken;
}

bool openInSystemBrowser(const std::string& url) {
    const auto parts = URLs::parse(url);
    if (!parts || (parts->scheme != "https" && parts->scheme != "http") || parts->host.empty()) return false;
    if (openThroughPortal(QDBusConnection::sessionBus(), url)) return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

}  // namespace brevanto::DesktopIntegration
