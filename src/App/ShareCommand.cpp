/*
 * Copies the files named on the command line into the pending upload folder and reports what
 * became of them. parseArguments turns arguments into paths, and stageFiles takes them one at a
 * time through its checks, reading the source once and then judging, comparing and saving that
 * same copy. The outcome travels in a StagingResult, from which reportText makes the window's text
 * and exitStatus the process status. No record of earlier shares is kept here: the folder's own
 * contents are what duplicates are looked up in. A second desktop entry, which leads users to this
 * command, is derived from the main one.
 */
#include "App/ShareCommand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUrl>
#include <cstdio>
#include <sstream>

#include "App/DesktopIntegration.hpp"
#include "App/SharedFileImporter.hpp"
#include "Support/Calendar.hpp"
#include "Support/CappedFile.hpp"
#include "Support/CheckedFile.hpp"
#include "Support/Clock.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto::ShareCommand {

namespace fs = std::filesystem;

namespace {

// The file's name made bare: separators, NULs and ".." runs replaced.
std::string bareName(const fs::path& file) {
    // filename() is empty for a path that ends in a separator; the fallback at the end then gives
    // the file a name.
    std::string name = file.filename().string();
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) c = '_';
    }
    std::string out;
    for (const char c : name) {
        // Drops a dot that follows a dot, so "a..b.pdf" becomes "a.b.pdf". The staged name must
        // not hold "..", because the importer's isBareName would refuse the sidecar.
        if (c == '.' && !out.empty() && out.back() == '.') continue;
        out += c;
    }
    return out.empty() ? "bestand" : out;
}

// Long names are staged shorter: "<key>_" and the sidecar's suffix must fit
// in the file system's 255 bytes beside it.
constexpr std::size_t kMaxStagedNameBytes = 180;

// The name cut to at most kMaxStagedNameBytes bytes at a character's start,
// its extension kept.
std::string stagedPart(const std::string& name) {
    if (name.size() <= kMaxStagedNameBytes) return name;
    const auto dot = name.rfind('.');
    // An ending counts as an extension only up to ten bytes, its dot included; a longer one is cut
    // like the rest of the name.
    const std::string extension = dot != std::string::npos && name.size() - dot <= 10 ? name.substr(dot) : std::string();
    // For 200 letters followed by ".pdf" the extension takes 4 bytes, so keep starts at 176 and
    // the result is 180 bytes. Where byte 176 continues a UTF-8 character, keep moves back to that
    // character's first byte and the result is a little shorter.
    std::size_t keep = kMaxStagedNameBytes - extension.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // not inside a character
    return name.substr(0, keep) + extension;
}

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // accented names would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Reads the whole regular file behind fd, or returns nothing and puts a Dutch reason in `why`. The
// descriptor stays the caller's to close. The size is compared with the limit before the buffer is
// allocated, so an oversized file costs no memory.
std::optional<std::string> readUpTo(int fd, std::uintmax_t limit, std::string& why) {
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "geen gewoon bestand";
    } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        why = "groter dan 25 MB";
    } else {
        const auto size = static_cast<std::size_t>(info.st_size);
        std::string text(size, '\0');
        // A read that ends short of the size fstat gave is a failure too, so a file that shrinks
        // meanwhile is not staged half.
        if (!readIntoBuffer(fd, text) || text.size() != size) {
            why = "niet leesbaar";
        } else {
            bytes = std::move(text);
        }
    }
    return bytes;
}

// The bytes of the file the user named, up to the limit.
std::optional<std::string> readNamedFile(const fs::path& file, std::string& why) {
    const CheckedFile opened = CheckedFile::open(file);
    switch (opened.refusal()) {
        case CheckedFile::Refusal::none: return readUpTo(opened.fd(), SharedFiles::kMaxFileBytes, why);
        case CheckedFile::Refusal::foreignLink:
            why = "een koppeling van een andere gebruiker in een map waarin anderen kunnen schrijven";
            break;
        case CheckedFile::Refusal::unreadable: why = "niet leesbaar"; break;
    }
    return std::nullopt;
}

// Whether a file of the folder other than a sidecar holds exactly `bytes`.
bool waitsAlready(const fs::path& folder, const std::string& bytes) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return false;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") || name.ends_with(SharedFiles::kSidecarSuffix)) continue;
        const auto status = entry.symlink_status(error);
        if (error || !fs::is_regular_file(status)) continue;
        // Contents are read only when the sizes match, which keeps the scan cheap. On failure
        // file_size returns the largest value, so such an entry is skipped as well.
        if (fs::file_size(entry.path(), error) != bytes.size() || error) continue;
        // The entry may have changed since its status was taken: O_NOFOLLOW refuses a link put in
        // its place, and O_NONBLOCK keeps a FIFO from blocking the open until readUpTo rejects it.
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        std::string why;
        const auto held = readUpTo(fd, SharedFiles::kMaxFileBytes, why);
        ::close(fd);
        if (held && *held == bytes) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : std::string(separator)) + item;
    return text;
}

}  // namespace

const std::vector<std::string>& sharedMimeTypes() {
    static const std::vector<std::string> types{"application/pdf", "image/jpeg", "image/png", "image/heic"};
    return types;
}

std::optional<std::vector<fs::path>> parseArguments(const std::vector<std::string>& arguments) {
    std::optional<std::vector<fs::path>> files;
    for (const auto& argument : arguments) {
        // `files` stays unset until the option appears, so a missing "--share" (nothing) differs
        // from one without files (an empty list). After it, each argument is a file, even a second
        // "--share".
        if (!files) {
            if (argument == kOption) files.emplace();
            continue;
        }
        if (argument.starts_with("file://")) {
            const QUrl url(QString::fromStdString(argument));
            // An address that names another host is dropped without a refusal, as it stands for no
            // local path.
            if (url.isValid() && (url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) {
                // Decoded as the file system sees it; a decoded NUL or control
                // character stays in, so that staging refuses the file.
                QUrl local = url;
                // With a host left in, toLocalFile would give a network path such as
                // "//localhost/home/x.pdf".
                local.setHost(QString());
                files->push_back(local.toLocalFile().toStdString());
            }
            continue;
        }
        files->push_back(argument);
    }
    return files;
}

StagingResult stageFiles(const std::vector<fs::path>& files, const PendingUploadStore& store) {
    StagingResult result;
    for (const auto& file : files) {
        const std::string shown = isolated(file.filename().string());
        if (hasControlCharacter(file.native())) {
            // "/etc/x\0.pdf" would pass the type check and open "/etc/x".
            result.refused.push_back(isolated(bareName(file)) + ": de bestandsnaam bevat ongeldige tekens");
            continue;
        }
        if (!store.directoryURL()) {
            result.refused.push_back(shown + ": de uploadmap is niet beschikbaar");
            continue;
        }
        if (!SharedFiles::mimeTypeForFileName(file.filename().string())) {
            result.refused.push_back(shown + ": alleen PDF, JPEG, PNG en HEIC");
            continue;
        }
        std::string why;
        const auto bytes = readNamedFile(file, why);
        if (!bytes) {
            result.refused.push_back(shown + ": " + why);
            continue;
        }
        // What the bytes are decides, not the name: a file named like a
        // receipt that holds anything else stays on the device.
        const auto kind = SharedFiles::contentType(*bytes);
        if (!kind) {
            result.refused.push_back(shown + ": de inhoud is geen PDF, JPEG, PNG of HEIC");
            continue;
        }
        // The folder is searched anew for each file, so the second of two equal files in one
        // command finds the copy just saved for the first.
        if (waitsAlready(*store.directoryURL(), *bytes)) {
            result.alreadyWaiting.push_back(bareName(file));
            continue;
        }
        const std::string key = makeUUID();
        const std::string own = bareName(file);
        // The key stands both in this name and in the sidecar, which lets the importer strip
        // "<key>_" to get the own name back. With a 36-character key the sidecar's name is at most
        // 36 + 1 + 180 + 10 = 227 bytes.
        const std::string name = key + "_" + stagedPart(own);
        try {
            (void)store.save(*bytes, name);
            JSONValue::Object meta;
            meta.emplace("filename", name);
            meta.emplace("mimeType", *kind);
            meta.emplace("source", std::string(kSource));
            meta.emplace("idempotencyKey", key);
            meta.emplace("createdAt", formatMoment(SystemClock::shared().now()));
            // The whole name, where the staged one is cut short.
            if (stagedPart(own) != own) meta.emplace("name", own);
            // Last: the importer takes a sidecar only together with its file.
            (void)store.save(JSONValue(std::move(meta)).serialize(), name + std::string(SharedFiles::kSidecarSuffix));
            result.staged.push_back(name);
            result.taken.push_back(own);
        } catch (const std::exception& error) {
            result.refused.push_back(shown + ": " + error.what());
        }
    }
    return result;
}

std::string isolated(std::string_view name) { return "\u2068" + std::string(name) + "\u2069"; }

std::string reportText(const StagingResult& result) {
    // One line a file (U+2028 between them: the message over the socket is one line).
    std::vector<std::string> lines;
    for (const auto& name : result.taken) lines.push_back(isolated(name) + ": gedeeld");
    for (const auto& refusal : result.refused) {
        // "<name>: <reason>", the name isolated.
        const std::string nameEnd = "\u2069: ";
        // The end isolate takes 3 bytes in UTF-8 and ": " two more. The first part keeps the
        // isolate (at + 3), the reason starts after all five, and "niet gedeeld" goes between
        // them.
        const auto at = refusal.find(nameEnd);
        lines.push_back(at == std::string::npos ? refusal
                                                : refusal.substr(0, at + 3) + ": niet gedeeld, " +
                                                      refusal.substr(at + nameEnd.size()));
    }
    for (const auto& name : result.alreadyWaiting) lines.push_back(isolated(name) + ": wacht al op upload");
    return joined(lines, kReportLineBreak);
}

int exitStatus(const StagingResult& result) {
    // Naming no files also gives 0. One refused beside one already waiting gives 2, and one
    // refused alone gives 1.
    if (result.refused.empty()) return 0;
    return result.taken.empty() && result.alreadyWaiting.empty() ? 1 : 2;
}

std::string shareDesktopEntryText(const fs::path& executable) {
    const std::string main = DesktopIntegration::desktopEntryText(executable);
    std::istringstream lines(main);
    std::string text;
    std::string line;
    while (std::getline(lines, line)) {
        // The last three characters are " %u", so "Exec=/opt/brevanto %u" becomes
        // "Exec=/opt/brevanto --share %F". %F hands over several files at once, where %u gives a
        // single address.
        if (line.starts_with("Exec=") && line.ends_with(" %u")) {
            line = line.substr(0, line.size() - 3) + " " + std::string(kOption) + " %F";
        } else if (line.starts_with("MimeType=")) {
            line = "MimeType=";
            for (const auto& type : sharedMimeTypes()) line += type + ";";
        }
        // Opened with files on its command line: no bus activation.
        if (line.starts_with("DBusActivatable=")) continue;
        text += line + "\n";
        if (line.starts_with("Name=")) text += "NoDisplay=true\n";
    }
    return text;
}

bool installShareDesktopEntry(const fs::path& folder, const fs::path& executable) {
    std::string text;
    try {
        text = shareDesktopEntryText(executable);
    } catch (const std::exception&) {
        // Failing to build the text counts as not installed, and an entry already in the folder is
        // left as it was.
        return false;
    }
    return DesktopIntegration::writeFileIfChanged(folder / kDesktopFileName, text);
}

}  // namespace brevanto::ShareCommand
