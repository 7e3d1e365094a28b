#include "App/DesktopIntegration.hpp"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "APIClient/HTTPTransport.hpp"
#include "Support/Log.hpp"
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

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string desktopEntryText(const fs::path& executable, const std::vector<std::string>& extraMimeTypes) {
    std::string mimeTypes = std::string(kSchemeMimeType) + ";";
    for (const auto& type : extraMimeTypes) {
        if (type.find_first_of(";\n\r") != std::string::npos) throw std::invalid_argument("bad MIME type");
        mimeTypes += type + ";";
    }
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.5\n";
    text += "Name=Brevanto\n";
    text += "Comment=Facturen en boekhouding\n";
    text += "Exec=" + execArgument(executable.string()) + " %u\n";
    text += "Terminal=false\n";
    text += "Categories=Office;Finance;\n";
    text += "MimeType=" + mimeTypes + "\n";
    text += "StartupNotify=true\n";
    return text;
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
    const fs::path file = folder / kDesktopFileName;
    std::error_code error;
    if (fs::exists(file, error) && readFile(file) == text) return true;
    fs::create_directories(folder, error);
    const fs::path aside = folder / ("." + makeUUID() + ".desktop.part");
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            fs::remove(aside, error);
            return false;
        }
    }
    fs::rename(aside, file, error);
    if (error) {
        fs::remove(aside, error);
        return false;
    }
    if (!makeDefault) return true;
    QProcess::startDetached(QStringLiteral("xdg-mime"),
                            {QStringLiteral("default"), QString::fromUtf8(kDesktopFileName.data(), kDesktopFileName.size()),
                             QString::fromUtf8(kSchemeMimeType.data(), kSchemeMimeType.size())});
    QProcess::startDetached(QStringLiteral("update-desktop-database"), {QString::fromStdString(folder.string())});
    return true;
}

bool openInSystemBrowser(const std::string& url) {
    const auto parts = URLs::parse(url);
    if (!parts || (parts->scheme != "https" && parts->scheme != "http") || parts->host.empty()) return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

}  // namespace brevanto::DesktopIntegration
