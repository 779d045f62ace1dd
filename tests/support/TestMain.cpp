#include <gtest/gtest.h>

#include <QApplication>

// Every test binary gets one QApplication (offscreen unless the test is an X11 one),
// so widgets, timers and queued calls behave as in the app.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
