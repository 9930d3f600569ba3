#include "components/controls/AppEvents.h"

#include "platform/Application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Runs the event loop for a while, so that it becomes idle.
void RunLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(AppEvents, ExceptionsChainNewestFirstDownToTheFormerHandler) {
    std::vector<std::string> log;
    Application()->OnException = [&](const std::exception& e) {
        log.push_back(std::string("app ") + e.what());
    };
    {
        TAppEvents older(nullptr), newer(nullptr);
        older.OnException = [&](TComponent*, const std::exception& e) {
            log.push_back(std::string("older ") + e.what());
        };
        newer.OnException = [&](TComponent* sender, const std::exception&) {
            EXPECT_EQ(sender, &newer);
            log.push_back("newer");
        };
        Application()->HandleException(Exception("x"));
        EXPECT_EQ(log, (std::vector<std::string>{"newer", "older x", "app x"}));

        log.clear();
        newer.Chained = false;
        Application()->HandleException(Exception("y"));
        EXPECT_EQ(log, (std::vector<std::string>{"newer"}));
    }
    // The last component gone: the slot is cleared, not given back.
    EXPECT_FALSE(Application()->OnException);
}

TEST(AppEvents, IdleStopsAtAnUnchainedComponent) {
    int older = 0, newer = 0;
    auto first = std::make_unique<TAppEvents>(nullptr);
    auto second = std::make_unique<TAppEvents>(nullptr);
    first->OnIdle = [&](TComponent*, bool&) { ++older; };
    second->OnIdle = [&](TComponent*, bool&) { ++newer; };
    RunLoop(30);
    EXPECT_GT(newer, 0);
    EXPECT_GT(older, 0);
    older = newer = 0;
    second->Chained = false;
    RunLoop(30);
    EXPECT_GT(newer, 0);
    EXPECT_EQ(older, 0);
    second.reset();
    RunLoop(30);
    EXPECT_GT(older, 0);
}

TEST(AppEvents, MessagesCanBeHandled) {
    TAppEvents events(nullptr);
    const auto ping = static_cast<QEvent::Type>(QEvent::User + 21);
    int seen = 0;
    events.OnMessage = [&](TMessage& msg, bool& handled) {
        if (msg.Msg == unsigned(ping)) {
            ++seen;
            handled = true;
        }
    };
    QObject target;
    QEvent e(ping);
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &e));
    EXPECT_EQ(seen, 1);
    events.SetMouseDragThreshold(9);
    EXPECT_EQ(events.GetMouseDragThreshold(), 9);
    EXPECT_EQ(QApplication::startDragDistance(), 9);
}
