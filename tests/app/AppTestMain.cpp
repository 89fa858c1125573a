#include "support/TempDir.hpp"

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

// One QApplication for the whole program, on the offscreen platform, with the locale and time zone pinned
// so that texts with numbers and dates are the same on every machine.
int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Pictures and measured widths are made at one pixel per point in Qt's own style, whatever scaling,
    // font resolution or style the caller's desktop asks Qt for.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI",
                             "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"})
        ::unsetenv(name);
    // A home of the program's own: what Qt and the libraries it loads keep for a user (the file dialog's
    // settings, a font cache, a user's font configuration) is neither read from the caller's home nor
    // written there.
    const ambertrove::test::TempDir user;
    for (const auto& [name, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                       std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"},
                                       std::pair{"XDG_STATE_HOME", "/state"}})
        ::setenv(name, (user.path() + folder).c_str(), 1);
    // Its runtime folder too, private as a session's is (unset, Qt would make one in /tmp).
    const std::string runtime = user.path() + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Nor the caller's session bus: nothing here may open a file manager or a portal on the caller's desktop,
    // and with no bus named, the D-Bus library would start one of its own.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + user.path() + "/no-session-bus").c_str(), 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
