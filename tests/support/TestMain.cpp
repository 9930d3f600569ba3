// Entry point of every test program: headless Qt unless the caller asks for a display.
#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    kx::TQtApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
