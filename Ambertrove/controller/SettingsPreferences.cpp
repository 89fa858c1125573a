/*
 * Backs the preference store with a QSettings INI file and guards its opening. open() first asks
 * refusal() whether the path is usable: a missing or acceptable file gets a QSettings store on it
 * at once. A refused file either leaves the program on in-memory defaults (when setting aside is
 * off), or is moved aside with SetAside::moveAside so that a fresh QSettings file starts under the
 * old name; if that move fails, memory is used instead. Every refused case returns a line for the
 * user. value() maps QVariant types back to PreferenceValue alternatives, and setValue() writes
 * and syncs one key at a time.
 */
#include "controller/SettingsPreferences.hpp"

#include "base/PathText.hpp"
#include "controller/Clock.hpp"
#include "controller/ErrorText.hpp"
#include "controller/SetAside.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/PathResolution.hpp"
#include "storage/MemoryPreferenceStore.hpp"

#include <QFile>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>

namespace ambertrove {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

std::vector<std::string> toStrings(const QVariant& value) {
    std::vector<std::string> strings;
    for (const QString& text : value.toStringList())
        strings.push_back(text.toStdString());
    return strings;
}

} // namespace

std::optional<QString> SettingsPreferences::refusal(const std::string& path) {
    struct stat status {};
    // A path stat cannot reach, such as one that does not exist yet, is not refused; it is handed
    // to QSettings like an acceptable file. stat follows links, so the checks apply to the target.
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // A named pipe would hold the start for ever, a device would never end.
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("It is not a file.");
    if (std::uint64_t(status.st_size) > kFileLimit)
        return QStringLiteral("It is larger than 1 MiB, the most a settings file may hold.");
    return std::nullopt;
}

SettingsPreferences::Opened SettingsPreferences::open(const std::string& path, bool setAside,
                                                      const Clock& clock) {
    // Deferred, so no QSettings is built on a refused path until that file has been moved aside.
    const auto stored = [&] {
        return std::make_shared<SettingsPreferences>(std::make_unique<QSettings>(
            QFile::decodeName(QByteArray::fromStdString(path)), QSettings::IniFormat));
    };
    const std::optional<QString> refused = refusal(path);
    // Not refused: no line for the user is returned.
    if (!refused)
        return {stored(), std::nullopt};
    QString line = QStringLiteral("Settings: ") + *refused;
    if (!setAside)
        return {std::make_shared<MemoryPreferenceStore>(),
                line + QStringLiteral(" The default settings are used.")};
    const std::string folderPath = PathResolution::parentPath(path);
    const std::string name(PathText::name(path));
    try {
        // The folder is opened with O_PATH and O_DIRECTORY only as an anchor, so that the move
        // aside renames by name relative to this descriptor.
        const FileDescriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            throwSystemError(errno, EIO);
        // The clock's time becomes part of the new name; a clash with an existing name gets a
        // numbered variant.
        const std::string aside = SetAside::moveAside(folder.get(), name, clock.now());
        line += QStringLiteral(" The file was kept as “%1”, and the default settings are used.")
                    .arg(QFile::decodeName(QByteArray::fromStdString(folderPath + "/" + aside)));
        return {stored(), line};
    } catch (const std::exception& error) {
        // The trailing period is dropped because the reason sits inside parentheses mid-sentence:
        // "No such file." becomes "(No such file)".
        QString reason = errorDescription(error);
        if (reason.endsWith(u'.'))
            reason.chop(1);
        line +=
            QStringLiteral(" It could not be set aside (%1), so the default settings are kept in memory only "
                           "until Ambertrove quits.")
                .arg(reason);
        // The refused file stays in place; changes made now last only until the program quits.
        return {std::make_shared<MemoryPreferenceStore>(), line};
    }
}

SettingsPreferences::SettingsPreferences(std::unique_ptr<QSettings> settings,
                                         std::set<std::string, std::less<>> listKeys)
    : m_settings(std::move(settings))
    , m_listKeys(std::move(listKeys)) {}

std::optional<PreferenceValue> SettingsPreferences::value(std::string_view key) const {
    const QVariant stored = m_settings->value(keyText(key));
    if (!stored.isValid())
        return std::nullopt;
    // Keys named as lists always come back as lists, whatever type the file yields: toStringList
    // turns a single stored string into a one-element list.
    if (m_listKeys.contains(key))
        return toStrings(stored);
    // Values set in this session keep their QVariant type; values read from the INI file usually
    // come back as text and fall through to the text checks below.
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        // Int, UInt and LongLong all widen to int64 through toLongLong.
        return std::int64_t(stored.toLongLong());
    case QMetaType::Double:
        return stored.toDouble();
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return toStrings(stored);
    default:
        break;
    }
    // Only the exact text "true" or "false" becomes a bool; any other text, including digits such
    // as "42" read from the file, stays a string.
    const QString text = stored.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return text.toStdString();
}

void SettingsPreferences::setValue(std::string_view key, const PreferenceValue& value) {
    // One branch per PreferenceValue alternative; the last branch, reached by every type not
    // tested above, is the list of strings.
    const QVariant stored = std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return QVariant(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QVariant(qlonglong(v));
            else if constexpr (std::is_same_v<T, double>)
                return QVariant(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return QVariant(QString::fromStdString(v));
            else {
                QStringList list;
                for (const std::string& s : v)
                    list.push_back(QString::fromStdString(s));
                return QVariant(list);
            }
        },
        value);
    m_settings->setValue(keyText(key), stored);
    // Synced after every single write, so each change reaches the file at once instead of waiting
    // for QSettings to write it later.
    m_settings->sync();
}

} // namespace ambertrove
