/*
 * Tests of TKxTimerList, which holds timer events with an interval, a cycled flag and a last-fire
 * tick. It runs one timer whose period is a common interval of the enabled events. On each
 * DispatchTimer it fires the due events through OnTimers, longest interval first. The fixture
 * swaps the tick source for the field Now, so every test moves time by hand, and it records the
 * handles fired on each tick in Fired. Activate stamps the events and starts the timer; a list
 * left with no enabled event deactivates itself and calls OnFinish.
 */
#include "components/services/KxTimerList.h"

#include "platform/core/Application.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

namespace {

// A form that owns a timer list whose clock the test moves by hand.
class TimerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TComponent>(nullptr);
        List = new TKxTimerList(Form.get());
        // Every time reading the list makes returns Now, so intervals are exact and no real time
        // passes.
        List->SetTickSource([this] { return Now; });
        List->OnTimers = [this](TComponent*, int handle) { Fired.push_back(handle); };
    }

    int AddEvent(int interval, bool cycled = true) {
        return List->Add([](TComponent*) {}, interval, cycled);
    }
    // Moves the clock on and delivers one timer tick.
    void TickAt(uint32_t offset) {
        // Fired is cleared before the dispatch, so it holds only the handles from this one tick.
        Now = Start + offset;
        Fired.clear();
        List->DispatchTimer();
    }

    uint32_t Start = 1000000;
    uint32_t Now = Start;
    std::unique_ptr<TComponent> Form;
    TKxTimerList* List = nullptr;
    std::vector<int> Fired;
};

// Worked cases: 1000 and 1500 share 500. For 1000 and 1050 the result is 100, not 50, and a lone
// 50 also gives 100, so positive results do not drop below 100. Zeros alone, or no events, give 0
// and leave the timer stopped.
TEST_F(TimerListTest, CommonIntervalDividesEveryInterval) {
    struct Case {
        std::vector<int> Intervals;
        int32_t Expected;
    };
    const Case cases[] = {
        {{5000, 1000, 1000, 4000}, 1000},
        {{1000, 1000, 4000, 2500}, 500},
        {{1000, 1500}, 500},
        {{1000, 1050}, 100},
        {{3000}, 3000},
        {{0, 0}, 0},
        {{}, 0},
        {{50}, 100},
    };
    for (const Case& c : cases) {
        // Calling SetUp again replaces Form, which frees the previous list, so each case starts
        // from an empty list.
        SetUp();
        for (int interval : c.Intervals)
            AddEvent(interval);
        List->Activate();
        EXPECT_EQ(List->CommonInterval(), c.Expected) << "first interval " << c.Intervals.size();
        EXPECT_EQ(List->TimerRunning(), c.Expected > 0);
        if (c.Expected > 0) {
            EXPECT_EQ(List->TimerPeriod(), c.Expected);
        }
    }
}

TEST_F(TimerListTest, NegativeIntervalEndsTheDivisorScan) {
    // Events are kept sorted by interval, so -50 comes first; the result is still 1000, so the
    // negative interval does not pull the common interval down.
    AddEvent(-50);
    AddEvent(1000);
    List->Activate();
    EXPECT_EQ(List->CommonInterval(), 1000);
}

TEST_F(TimerListTest, OverdueEventGivesTheFloor) {
    AddEvent(1000);
    AddEvent(3000);
    List->Activate();
    List->Events(1)->SetEnabled(false);
    // The 1000 event still carries the stamp Start from Activate, so at Start+5000 it is 4000 past
    // its due time. That overdue event yields the 100 floor.
    Now = Start + 5000;
    List->Events(1)->SetEnabled(true); // stamps the 3000 event now; the 1000 event is overdue
    EXPECT_EQ(List->CommonInterval(), 100);
}

TEST_F(TimerListTest, EventFiresFrom950Milliseconds) {
    const int h = AddEvent(1000);
    List->Activate();
    // An event is due once 95% of its interval has passed: 949 of 1000 is too early, and 950
    // fires.
    TickAt(949);
    EXPECT_TRUE(Fired.empty());
    TickAt(950);
    EXPECT_EQ(Fired, std::vector<int>{h});
    EXPECT_EQ(List->ItemByHandle(h)->LastFireTick(), Start + 950);
    // The next fire is measured from the stamp Start+950: 949 ms later is too early, and 1900 is
    // 950 ms later.
    TickAt(950 + 949);
    EXPECT_TRUE(Fired.empty());
    TickAt(1900);
    EXPECT_EQ(Fired, std::vector<int>{h});
}

TEST_F(TimerListTest, DueEventsFireFromLongestToShortestInterval) {
    // The server's four events in the order its form creates them.
    const int monitor = AddEvent(5000);
    const int process = AddEvent(1000);
    const int clear = AddEvent(1000);
    const int minimize = AddEvent(4000, false);
    EXPECT_EQ(std::vector<int>({monitor, process, clear, minimize}), std::vector<int>({1, 2, 3, 4}));
    List->Activate();
    EXPECT_EQ(List->CommonInterval(), 1000);

    TickAt(1000);
    // Both 1000 ms events are due. Among equal intervals, clear (handle 3) fires before process
    // (handle 2).
    EXPECT_EQ(Fired, std::vector<int>({clear, process}));
    // At 3950 the 4000 event is due, since 95% of 4000 is 3800; the 5000 event needs 4750 and
    // waits. Being not cycled, the 4000 event is disabled after it fires.
    TickAt(3950);
    EXPECT_EQ(Fired, std::vector<int>({minimize, clear, process}));
    EXPECT_FALSE(List->ItemByHandle(minimize)->GetEnabled());
    TickAt(5000);
    EXPECT_EQ(Fired, std::vector<int>({monitor, clear, process}));
    TickAt(8000);
    EXPECT_EQ(Fired, std::vector<int>({clear, process})); // the one-shot stays off
}

TEST_F(TimerListTest, ActivationRestampsEnabledEventsOnly) {
    const int on = AddEvent(1000);
    const int off = AddEvent(2000);
    List->Activate();
    List->ItemByHandle(off)->SetEnabled(false);
    // The disabled event's stamp is read so the check can show that reactivation leaves it alone.
    const uint32_t offStamp = List->ItemByHandle(off)->LastFireTick();
    List->Deactivate();
    Now = Start + 700;
    List->Activate();
    EXPECT_EQ(List->ItemByHandle(on)->LastFireTick(), Start + 700);
    EXPECT_EQ(List->ItemByHandle(off)->LastFireTick(), offStamp);
    // Activation stamped `on` at 700, so 1000 is only 300 ms later. 1650 is 950 ms later, which
    // makes it due.
    TickAt(1000); // only 300 ms since the activation
    EXPECT_TRUE(Fired.empty());
    TickAt(1650);
    EXPECT_EQ(Fired, std::vector<int>{on});
}

TEST_F(TimerListTest, NonCycledEventStopsAtItsRepeatCount) {
    int finished = 0;
    List->OnFinish = [&](TComponent* sender) {
        EXPECT_EQ(sender, List);
        ++finished;
    };
    const int h = AddEvent(1000, false);
    TKxTimerEvent* event = List->ItemByHandle(h);
    // A repeat count of 0 is stored as 1, as the check shows; setting 3 again restores the real
    // limit.
    event->SetRepeatCount(3);
    event->SetRepeatCount(0);
    EXPECT_EQ(event->GetRepeatCount(), 1);
    event->SetRepeatCount(3);
    bool enabledInHandler = true;
    event->OnTimer = [&](TComponent* sender) {
        EXPECT_EQ(sender, event);
        enabledInHandler = event->GetEnabled();
    };
    List->Activate();
    int fired = 0;
    // Six ticks 1000 ms apart reach the event, but only the first three fire it. By the third call
    // the handler already sees the event disabled.
    for (uint32_t t = 1000; t <= 6000; t += 1000) {
        TickAt(t);
        fired += static_cast<int>(Fired.size());
    }
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(enabledInHandler);
    EXPECT_EQ(event->FireCount(), 3);
    // No enabled event is left: the list deactivated itself.
    EXPECT_FALSE(List->GetActive());
    EXPECT_EQ(finished, 1);

    // A repeat count already reached disables an enabled event.
    event->SetEnabled(true);
    // Enabling the event again resets its fire count.
    EXPECT_EQ(event->FireCount(), 0);
    List->Activate();
    TickAt(7000);
    // Reactivating at 6000 and ticking at 7000 fires the event once. A repeat count of 1 is then
    // already reached, which disables it at once.
    event->SetRepeatCount(1);
    EXPECT_FALSE(event->GetEnabled());
}

TEST_F(TimerListTest, TickCountWrapsAround) {
    Start = 0xFFFFFE00u; // 512 ms before the wrap
    Now = Start;
    const int h = AddEvent(1000);
    AddEvent(3000);
    List->Activate();
    EXPECT_EQ(List->CommonInterval(), 1000);
    TickAt(949);
    EXPECT_TRUE(Fired.empty());
    // Start+1000 wraps past 2^32 to 488. Elapsed time is the unsigned difference, so it is still
    // 1000.
    TickAt(1000); // now past the wrap
    EXPECT_LT(Now, Start);
    EXPECT_EQ(Fired, std::vector<int>{h});
    // At 3000 both events are due: h is 2000 past its stamp at 1000, and the 3000 event is 3000
    // past activation.
    TickAt(3000);
    EXPECT_EQ(Fired.size(), 2u);
    // The common interval is computed across the wrap as well.
    List->ItemByHandle(h)->SetInterval(2000);
    EXPECT_EQ(List->CommonInterval(), 1000);
}

TEST_F(TimerListTest, ZeroIntervalFiresAtEveryTick) {
    const int poll = AddEvent(0);
    const int jobs = AddEvent(1000);
    List->Activate();
    // A zero interval does not lower the common interval, which stays at the 1000 of the other
    // event.
    EXPECT_EQ(List->CommonInterval(), 1000);
    TickAt(0);
    EXPECT_EQ(Fired, std::vector<int>{poll});
    TickAt(1000);
    // The zero-interval event fires at every tick. It comes after the 1000 event because firing
    // runs from the longest interval to the shortest.
    EXPECT_EQ(Fired, std::vector<int>({jobs, poll}));
}

TEST_F(TimerListTest, NoEnabledEventKeepsTheListActiveWithoutTimer) {
    const int h = AddEvent(1000);
    List->ItemByHandle(h)->SetEnabled(false);
    List->Activate();
    EXPECT_TRUE(List->GetActive());
    EXPECT_TRUE(List->HasTimerWindow());
    EXPECT_FALSE(List->TimerRunning());
    List->ItemByHandle(h)->SetEnabled(true); // enabling starts the timer
    EXPECT_TRUE(List->TimerRunning());
    // Disabling leaves the timer as it is.
    AddEvent(2000);
    // After this only the 2000 event is enabled, yet the period stays 1000: disabling does not
    // recompute the timer.
    List->ItemByHandle(h)->SetEnabled(false);
    EXPECT_TRUE(List->TimerRunning());
    EXPECT_EQ(List->TimerPeriod(), 1000);
}

TEST_F(TimerListTest, DeleteAndHandles) {
    const int a = AddEvent(1000);
    const int b = AddEvent(2000);
    // Deleting an unknown handle is ignored.
    List->Delete(99);
    EXPECT_EQ(List->GetCount(), 2);
    List->Delete(a);
    EXPECT_EQ(List->GetCount(), 1);
    EXPECT_EQ(List->ItemIndexByHandle(a), -1);
    // Handles are not reused: the new event gets b+1, and because the list is sorted by interval
    // it lands at index 0.
    EXPECT_EQ(AddEvent(500), b + 1);
    EXPECT_EQ(List->Events(0)->GetInterval(), 500); // sorted on adding

    // An event freed by its owner leaves the list; one moved by its parent joins the new list.
    TKxTimerEvent* event = List->ItemByHandle(b);
    // The event's owner is the form, not the list; deleting it still takes it out of the list.
    EXPECT_EQ(event->Owner(), Form.get());
    delete event;
    EXPECT_EQ(List->GetCount(), 1);
    auto* other = new TKxTimerList(Form.get());
    List->Events(0)->SetParentComponent(other);
    EXPECT_EQ(List->GetCount(), 0);
    ASSERT_EQ(other->GetCount(), 1);
    EXPECT_EQ(other->Events(0)->GetParentComponent(), other);
    // An event moved to another list is numbered again within that list.
    EXPECT_EQ(other->Events(0)->Handle(), 1);
}

TEST_F(TimerListTest, HandlerThatRestartsTheListStopsTheRestOfTheTick) {
    const int first = AddEvent(1000);
    const int pass = AddEvent(5000);
    // This handler runs first because its interval is longest. The restart stamps the 1000 event
    // at Start+5010, and the rest of the tick is dropped.
    List->ItemByHandle(pass)->OnTimer = [this](TComponent*) {
        List->Deactivate();
        Now += 10;
        List->Activate();
    };
    List->Activate();
    TickAt(5000);
    EXPECT_EQ(Fired, std::vector<int>{pass}); // the 1000 ms event was re-stamped before its turn
    EXPECT_TRUE(List->GetActive());
    EXPECT_EQ(List->ItemByHandle(first)->LastFireTick(), Start + 5010);
}

TEST_F(TimerListTest, HandlerExceptionGoesToTheApplication) {
    std::vector<std::string> shown;
    // Exceptions thrown by a handler go to the application's OnException. The list stays active,
    // so the second tick fires and throws again.
    Application()->OnException = [&](const std::exception& e) { shown.push_back(e.what()); };
    const int h = AddEvent(1000);
    List->ItemByHandle(h)->OnTimer = [](TComponent*) { throw EPrinter("boom"); };
    List->Activate();
    TickAt(1000);
    TickAt(2000);
    Application()->OnException = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>({"boom", "boom"}));
    EXPECT_TRUE(List->GetActive());
}

TEST_F(TimerListTest, AsSecondsAndDestruction) {
    const int h = AddEvent(1000);
    TKxTimerEvent* event = List->ItemByHandle(h);
    event->SetAsSeconds(5);
    // Seconds convert to milliseconds, and reading them back truncates: 2500 gives 2.
    EXPECT_EQ(event->GetInterval(), 5000);
    event->SetInterval(2500);
    EXPECT_EQ(event->GetAsSeconds(), 2);

    bool finished = false;
    List->OnFinish = [&](TComponent*) { finished = true; };
    List->Activate();
    // Destroying the active list together with its events does not call OnFinish.
    Form.reset(); // frees list and events in any order
    EXPECT_FALSE(finished);
}

// The real timer drives the list; the clock jumps far at every reading, so every tick is due. The
// first handler restarts the list inside the timer's own dispatch, as the collection pass does.
TEST_F(TimerListTest, QtTimerDeliversTicksAndSurvivesARestart) {
    // Each reading moves the clock on by 10000, so every dispatch finds the 100 ms event due.
    List->SetTickSource([this] { return Now += 10000; });
    AddEvent(100);
    QEventLoop loop;
    int ticks = 0;
    List->OnTimers = [&](TComponent*, int) {
        if (++ticks == 1) {
            List->Deactivate();
            // The restart happens inside the real timer's own dispatch. A second tick must still
            // arrive for the loop to quit with 0.
            List->Activate();
        } else {
            loop.quit();
        }
    };
    // Safety exit: if the second tick never comes, the loop returns 1 after 20 s and the check
    // fails.
    QTimer::singleShot(20000, &loop, [&] { loop.exit(1); });
    List->Activate();
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(ticks, 2);
}

} // namespace
