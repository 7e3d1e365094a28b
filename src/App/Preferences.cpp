/*
 * Stores text preferences in a QSettings file or in a map in memory, behind one interface. The
 * boolean calls are built on the text calls and so work over both. Each implementation locks its
 * own mutex for the length of one call, which means a read followed by a write is not one atomic
 * step. A change to the settings file is synced before the call returns.
 */
#include "App/Preferences.hpp"

#include <QSettings>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Support/ProgramFiles.hpp"

namespace brevanto {

namespace {
// The length is passed along because a string_view need not end in a NUL.
QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// An absent key equals neither text, so it ends in nullopt just as "TRUE" or "1" does.
std::optional<bool> Preferences::boolean(std::string_view key) const {
    const auto text = string(key);
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

void Preferences::setBoolean(std::string_view key, bool value) { setString(key, value ? "true" : "false"); }

SettingsPreferences::SettingsPreferences() : settings_(std::make_unique<QSettings>()) { keepOwnerOnly(true); }

SettingsPreferences::SettingsPreferences(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {
    // The caller chose this path, so the mode of its parent folder is left alone.
    keepOwnerOnly(false);
}

// setString() and remove() call this with mutex_ held. It must not lock the mutex itself:
// std::mutex is not recursive.
void SettingsPreferences::keepOwnerOnly(bool ownFolder) const {
    const std::string file = settings_->fileName().toStdString();
    if (file.empty()) return;
    if (ownFolder) {
        try {
            makePrivateFolder(std::filesystem::path(file).parent_path());
        } catch (const std::filesystem::filesystem_error&) {
            return;
        }
    }
    // QSettings writes through a file that takes the mode of the one it
    // replaces: one made here first, owner-only, keeps every later one so.
    // A file that is there keeps the mode its user gave it.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_EXCL makes open() fail when the file exists, so that case ends here too. For a new file,
    // fchmod() restores bits the umask may have taken from 0600.
    if (descriptor < 0) return;
    ::fchmod(descriptor, 0600);
    ::close(descriptor);
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
SettingsPreferences::~SettingsPreferences() = default;

std::optional<std::string> SettingsPreferences::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const QVariant value = settings_->value(qstring(key));
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString().toStdString();
}

void SettingsPreferences::setString(std::string_view key, const std::string& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(qstring(key), QString::fromStdString(value));
    settings_->sync();
    keepOwnerOnly(false);
}

void SettingsPreferences::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    settings_->remove(qstring(key));
    settings_->sync();
    keepOwnerOnly(false);
}

std::optional<std::string> InMemoryPreferences::string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void InMemoryPreferences::setString(std::string_view key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), value);
}

void InMemoryPreferences::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    // The lookup comes first because it accepts a string_view without building a string; an absent
    // key is a no-op.
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

}  // namespace brevanto
