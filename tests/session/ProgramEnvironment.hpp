#pragma once

#include "session/SessionBus.hpp"

#include <QProcessEnvironment>
#include <QString>

namespace ambertrove::test {

// Where the real program started by a test keeps what a user's programs keep: each folder inside the
// test's own, so that nothing of the caller's is read or written whatever the caller's environment says.
struct ProgramFolders {
    QString home;
    QString data;      // XDG_DATA_HOME (the Trash is in it)
    QString config;    // XDG_CONFIG_HOME (the settings)
    QString cache;     // XDG_CACHE_HOME (the font cache, among others)
    QString stateHome; // XDG_STATE_HOME
    QString runtime;   // XDG_RUNTIME_DIR; the test makes it, private to its user as a session's is
    QString state;     // the program's state folder
};

// The whole environment of the real program in a test; nothing is inherited but PATH and a sanitizer
// build's settings. The folders above; the C.UTF-8 locale and the UTC time zone, which the test's own
// process is expected to use as well (it writes and reads dates the program reads and writes); Qt's
// platform `platform` ("offscreen", or "xcb" with the display's variables added by the test); and the
// test's own session bus, so that none is autolaunched.
[[nodiscard]] QProcessEnvironment programEnvironment(const ProgramFolders& folders, const QString& platform,
                                                     const SessionBus& bus);

// Pins the test's own process to the locale and time zone of programEnvironment().
void pinLocaleAndTimeZone();

} // namespace ambertrove::test
