#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>

// Every test binary gets one QApplication (offscreen unless the test is an X11 one),
// so widgets, timers and queued calls behave as in the app.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // test discovery: no display needed
    // An X11 test run by ctest gets a display of its own from scripts/test's resource file:
    // CTEST_RESOURCE_GROUP_0_DISPLAYS="id:<display number>,slots:1". Programs it starts
    // (the app, xdotool, a terminal) inherit it.
    const QByteArray given = qgetenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (given.startsWith("id:")) {
        const QByteArray number = given.mid(3, given.indexOf(',') - 3);
        qputenv("DISPLAY", ":" + number);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
