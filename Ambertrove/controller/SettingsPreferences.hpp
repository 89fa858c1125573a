#pragma once

#include "storage/PreferenceStore.hpp"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ambertrove {

class Clock;

// The user's settings in a QSettings store. A settings file keeps text only: a Boolean comes back as
// "true" or "false" and a list of one element as that element alone. Those are mapped back here, so that
// a setting reads as the type it was written with: the two texts become Booleans, and the keys that hold
// lists always read as lists.
class SettingsPreferences final : public PreferenceStore {
public:
    // The keys whose values are lists of strings.
    static std::set<std::string, std::less<>> defaultListKeys() { return {"recentFolders"}; }

    // The most a settings file may hold. The program's own takes a few kilobytes, and a settings file is
    // read whole, at many times its size, before the window shows.
    static constexpr std::uint64_t kFileLimit = 1024 * 1024;

    struct Opened {
        std::shared_ptr<PreferenceStore> preferences;
        // Why the file was not read, as a line of the start-up alert; nothing when it was.
        std::optional<QString> failure;
    };
    // The settings kept in the INI file at the absolute `path` (links followed). A file larger than
    // kFileLimit, or anything there but a file, is not read, and the settings start from their defaults: with
    // `setAside` it is moved aside under a new name beside it, as an unreadable state file is, and a new file
    // takes its place; without, or when it cannot be moved, the settings are kept in memory only.
    [[nodiscard]] static Opened open(const std::string& path, bool setAside, const Clock& clock);
    // Why the file at `path` is not to be read, as a sentence; nothing when it may be (also when nothing is
    // there).
    [[nodiscard]] static std::optional<QString> refusal(const std::string& path);

    explicit SettingsPreferences(std::unique_ptr<QSettings> settings,
                                 std::set<std::string, std::less<>> listKeys = defaultListKeys());

    [[nodiscard]] std::optional<PreferenceValue> value(std::string_view key) const override;
    // Written through at once, so that a setting survives a crash.
    void setValue(std::string_view key, const PreferenceValue& value) override;

    [[nodiscard]] QSettings& settings() const { return *m_settings; }

private:
    std::unique_ptr<QSettings> m_settings;
    std::set<std::string, std::less<>> m_listKeys;
};

} // namespace ambertrove
