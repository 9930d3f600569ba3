/*
 * Tests the application object. Exceptions thrown by queued calls and timers while the event loop
 * runs reach OnException in posting order, and the loop keeps going until Terminate. With no
 * handler set, ShowException writes each message to stderr as one line. The title, help file and
 * executable path are checked too. The fixture clears the handler after each test, because the
 * handler captures locals of the test that set it.
 */
#include "platform/core/Application.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

// Restores the application object's handler after each test.
class ApplicationTest : public testing::Test {
protected:
    // A handler left in place would write into a vector of a test that has already returned.
    void TearDown() override { Application()->OnException = nullptr; }
};

TEST_F(ApplicationTest, ExceptionsFromEventHandlersReachOnExceptionAndTheLoopGoesOn) {
    Application()->Initialize();
    std::vector<std::string> seen;
    // Each message is recorded in the order the loop raised it.
    Application()->OnException = [&](const std::exception& e) { seen.push_back(e.what()); };
    TApplication loop; // a fresh object, so that the test can run again in one process
    TApplication* app = &loop;

    QObject context;
    QMetaObject::invokeMethod(
        &context, [] { throw EConvertError("'x' is not a valid integer value"); }, Qt::QueuedConnection);
    // A thrown value that is not a std::exception still reaches the handler, and its text is
    // "Unknown exception".
    QMetaObject::invokeMethod(
        &context, [] { throw 42; }, Qt::QueuedConnection);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] { throw std::runtime_error("timer failed"); });
    // With a zero interval the timer fires on a later pass of the loop, after the two queued calls
    // have thrown.
    timer.start(0);
    bool laterRan = false;
    // Runs after the timer has fired: a queued call posted from a second timer.
    QTimer::singleShot(50, &context, [&] {
        QMetaObject::invokeMethod(
            &context,
            [&] {
                laterRan = true;
                // Terminate is posted from inside the 50 ms timer, so the loop stops only after
                // the three earlier exceptions have been handled.
                app->Terminate();
            },
            Qt::QueuedConnection);
    });

    EXPECT_FALSE(app->Terminated());
    app->Run(); // returns only through Terminate
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(app->Terminated());
    // The three messages come in the order they were posted, and the loop survived each of them.
    EXPECT_EQ(seen, (std::vector<std::string>{"'x' is not a valid integer value", "Unknown exception",
                                              "timer failed"}));
    app->Run(); // once terminated, Run returns at once
}

TEST_F(ApplicationTest, ShowExceptionWritesOneLineWithoutWaiting) {
    TApplication* app = Application();
    // stderr is captured so that the exact lines ShowException writes can be compared.
    testing::internal::CaptureStderr();
    QObject context;
    QMetaObject::invokeMethod(
        &context, [] { throw EPrinter("Printer selected is not valid\nsecond line"); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [] { throw EAbort("Operation aborted"); }, Qt::QueuedConnection);
    // ProcessMessages runs both queued calls. The EAbort adds nothing to the output, as the
    // expected text below shows.
    app->ProcessMessages();
    app->ShowException(Exception("Done."));
    // "Printer selected is not valid\nsecond line" becomes one line with a space for the line
    // break and a full stop added. "Done." already ends in a full stop and gets no second one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Printer selected is not valid second line.\nDone.\n");
}

TEST_F(ApplicationTest, TitleHelpFileAndExeName) {
    TApplication* app = Application();
    // The title is saved so that it can be put back at the end.
    const std::string title = app->GetTitle();
    // A new TApplication has the title "kx_test_platform".
    EXPECT_EQ(TApplication().GetTitle(), "kx_test_platform");
    // ExeName is the resolved path of the running binary.
    EXPECT_EQ(app->ExeName(), std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_TRUE(std::filesystem::path(app->ExeName()).is_absolute());
    app->SetTitle("Kestrelix Pro.");
    EXPECT_EQ(app->GetTitle(), "Kestrelix Pro.");
    // SetTitle also sets Qt's application display name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString("Kestrelix Pro."));
    app->SetHelpFile("/opt/kestrelix/english.hlp");
    EXPECT_EQ(app->GetHelpFile(), "/opt/kestrelix/english.hlp");
    // The saved title is put back so that later tests see it unchanged.
    app->SetTitle(title);
}

} // namespace
} // namespace kx
