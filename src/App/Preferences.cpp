#include "App/Preferences.hpp"

#include <QSettings>
#include <QString>

namespace brevanto {

namespace {
QString qstring(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

std::optional<bool> Preferences::boolean(std::string_view key) const {
    const auto text = string(key);
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

void Preferences::setBoolean(std::string_view key, bool value) { setString(key, value ? "true" : "false"); }

SettingsPreferences::SettingsPreferences() : settings_(std::make_unique<QSettings>()) {}

SettingsPreferences::SettingsPreferences(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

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
}

void SettingsPreferences::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    settings_->remove(qstring(key));
    settings_->sync();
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
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

}  // namespace brevanto
