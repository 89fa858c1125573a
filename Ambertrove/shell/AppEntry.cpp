/*
 * Start-up helpers. They find the path after "--scan", choose the state folder, and name the INI
 * settings file. They also carry settings from the former product's name over to the current one.
 * migrateLegacySettings runs the chain: derive the legacy name, build its file path, check that it
 * exists, ask SettingsPreferences::refusal whether it may be read, then read the migrated keys and
 * hand them to AppStorage::migratePreferences.
 */
#include "shell/AppEntry.hpp"

#include "controller/SettingsPreferences.hpp"
#include "storage/AppStorage.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <memory>

namespace ambertrove::AppEntry {

namespace {

const QString kProductWord = QStringLiteral("Ambertrove");
const QString kFormerProductWord = QStringLiteral("Tessavale");

} // namespace

std::optional<QString> scanArgument(const QStringList& arguments) {
    // indexOf finds the first exact match. ["app", "--scan"] gives nothing, because index 1 plus 1
    // reaches the size; ["app", "--scan", "/x"] gives "/x".
    const qsizetype option = arguments.indexOf(QStringLiteral("--scan"));
    if (option < 0 || option + 1 >= arguments.size())
        return std::nullopt;
    return arguments[option + 1];
}

std::string stateDirectory(const std::optional<std::string>& variable) {
    // Only a value starting with '/' is used; an empty or relative value falls back to
    // AppStorage::directory().
    if (variable && variable->starts_with('/'))
        return *variable;
    return AppStorage::directory();
}

std::string stateDirectory() {
    const char* value = std::getenv(kStateDirectoryVariable);
    // An unset variable becomes nullopt, not an empty string.
    return stateDirectory(value ? std::optional<std::string>(value) : std::nullopt);
}

SettingsName settingsName() {
    // The organisation and the application are both the product word.
    return {kProductWord, kProductWord};
}

std::string settingsFile(const SettingsName& name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The path is the generic config location, then organisation, then application plus ".ini",
    // encoded with QFile::encodeName into a std::string.
    return QFile::encodeName(folder + u'/' + name.organization + u'/' + name.application +
                             QStringLiteral(".ini"))
        .toStdString();
}

std::optional<SettingsName> legacySettingsName(const SettingsName& name) {
    // Only names that begin with the product word have a legacy name; the replacements below then
    // swap every occurrence in both fields.
    if (!name.organization.startsWith(kProductWord))
        return std::nullopt;
    SettingsName legacy = name;
    legacy.organization.replace(kProductWord, kFormerProductWord);
    legacy.application.replace(kProductWord, kFormerProductWord);
    return legacy;
}

PreferenceTable legacyTable(const std::string& file) {
    // Read through the same adapter as the current settings, so that texts stored for Booleans and lists
    // of one element come back as what they were.
    SettingsPreferences reader(
        std::make_unique<QSettings>(QFile::decodeName(QByteArray::fromStdString(file)), QSettings::IniFormat));
    PreferenceTable table;
    // Only the keys listed in AppStorage::kMigratedKeys are read; a key the file lacks is simply
    // not in the table.
    for (const std::string_view key : AppStorage::kMigratedKeys)
        if (auto value = reader.value(key))
            table.emplace(std::string(key), std::move(*value));
    return table;
}

std::optional<QString> migrateLegacySettings(PreferenceStore& target, const SettingsName& current) {
    const auto name = legacySettingsName(current);
    if (!name)
        return std::nullopt;
    const std::string file = settingsFile(*name);
    // There is nothing to copy.
    if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(file))))
        return std::nullopt;
    // QSettings parses the whole file as it is made: a huge one, or a pipe, is left where it is, unread.
    if (const std::optional<QString> refused = SettingsPreferences::refusal(file))
        return QStringLiteral("Former settings: %1 They were not carried over.").arg(*refused);
    // A successful migration also returns nothing: only a refusal produces a message.
    AppStorage::migratePreferences(target, legacyTable(file));
    return std::nullopt;
}

} // namespace ambertrove::AppEntry
