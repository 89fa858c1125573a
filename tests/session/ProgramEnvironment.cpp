/*
 * Builds the started program's environment from nothing and sets the test's own process to the
 * same locale and time zone. Both read the two constants below, so the test and the program agree
 * on the dates they exchange.
 */
#include "session/ProgramEnvironment.hpp"

#include <cstdlib>
#include <ctime>

namespace ambertrove::test {

namespace {

// These constants are the only place the locale and zone are named, so changing one here changes
// it for both processes.
const QString kLocale = QStringLiteral("C.UTF-8");
const QString kTimeZone = QStringLiteral("UTC");

} // namespace

QProcessEnvironment programEnvironment(const ProgramFolders& folders, const QString& platform,
                                       const SessionBus& bus) {
    // Starts empty instead of from systemEnvironment(), so any variable not inserted below is
    // absent in the program.
    QProcessEnvironment environment;
    // Falls back to /usr/bin:/bin when the test's own PATH is unset, so the program can still find
    // executables.
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("HOME"), folders.home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folders.data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.config);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folders.cache);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folders.stateHome);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime);
    environment.insert(QStringLiteral("AmbertroveTestStateDirectory"), folders.state);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("LANG"), kLocale);
    // LC_ALL takes precedence over LANG and every LC_* category, so a category set elsewhere
    // cannot change the locale.
    environment.insert(QStringLiteral("LC_ALL"), kLocale);
    environment.insert(QStringLiteral("TZ"), kTimeZone);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Each sanitizer setting is copied only when the test has it set, so an unset one stays absent
    // rather than empty.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    return environment;
}

// The overwrite flag of 1 replaces any existing values, and tzset() makes the C library read TZ
// again now.
void pinLocaleAndTimeZone() {
    ::setenv("LANG", kLocale.toLatin1().constData(), 1);
    ::setenv("LC_ALL", kLocale.toLatin1().constData(), 1);
    ::setenv("TZ", kTimeZone.toLatin1().constData(), 1);
    ::tzset();
}

} // namespace ambertrove::test
