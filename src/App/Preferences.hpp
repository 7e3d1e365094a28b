#pragma once
// The application's small user defaults (device identifier, app-lock switch,
// ...). SettingsPreferences keeps them with QSettings in the user's
// configuration folder; InMemoryPreferences is the double for tests.
// Secrets never go here.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QSettings;

namespace brevanto {

namespace PreferenceKeys {
inline constexpr std::string_view deviceId = "nl.brevanto.deviceId";
inline constexpr std::string_view biometricAppLockEnabled = "biometricAppLockEnabled";
// When the last magic link was requested (UTC moment text): a sign-in
// callback from an e-mail link is taken up only for a while after it.
inline constexpr std::string_view magicLinkRequestedAt = "nl.brevanto.magicLinkRequestedAt";
// When the changes of the damaged file set aside under `fileName` (a name
// in the data folder) were queued again: they are not offered a second time.
inline std::string setAsideChangesSent(std::string_view fileName) {
    return "nl.brevanto.setAsideChangesSent." + std::string(fileName);
}
}  // namespace PreferenceKeys

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual void setString(std::string_view key, const std::string& value) = 0;
    virtual void remove(std::string_view key) = 0;

    // "true"/"false" texts; anything else reads as absent.
    std::optional<bool> boolean(std::string_view key) const;
    void setBoolean(std::string_view key, bool value);
};

class SettingsPreferences final : public Preferences {
public:
    // The user's QSettings of the application (organisation and application
    // name of the QCoreApplication), or an INI file at `path` when given.
    // The file is mode 0600, the application's folder of the former 0700.
    SettingsPreferences();
    explicit SettingsPreferences(const std::string& path);
    ~SettingsPreferences() override;

    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, const std::string& value) override;
    void remove(std::string_view key) override;

private:
    // The file (with the device identifier) is owner-only, and so is the
    // application's own configuration folder when `ownFolder`.
    void keepOwnerOnly(bool ownFolder) const;

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

class InMemoryPreferences final : public Preferences {
public:
    std::optional<std::string> string(std::string_view key) const override;
    void setString(std::string_view key, const std::string& value) override;
    void remove(std::string_view key) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace brevanto
