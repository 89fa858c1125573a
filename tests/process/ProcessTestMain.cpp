#include "session/ProgramEnvironment.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The tests start the real program and talk to it; they need Qt's core only.
int main(int argc, char* argv[]) {
    // In the locale and time zone of the program it starts, whatever the caller's are.
    ambertrove::test::pinLocaleAndTimeZone();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
