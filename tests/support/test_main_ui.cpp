#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "app/main_app.h"
#include "app/ui/opening_watch.h"
#include "tests/support/test_env.h"

int main(int argc, char** argv)
{
    testenv::PrepareProcessEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont("Liberation Sans", 9));
    InstallOpeningWatch(); // files handed to the desktop's opener are followed as in the program
    InstallMainAppWindows(); // the application object starts, opens and routes as in the program
    ::testing::InitGoogleMock(&argc, argv);
    testenv::RestoreWorkingFolderAfterEachTest();
    return RUN_ALL_TESTS();
}
