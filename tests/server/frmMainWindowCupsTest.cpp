// The main window as a window: what the form storage keeps across a restart, the notification-area
// icon and hiding, and the double click on a job that opens its preview.
#include "server/frmMain.h"

#include "ServerFixture.h"
#include "components/services/FormPlacement.h"
#include "components/services/KxTimerList.h"
#include "components/services/PZListView.h"
#include "components/services/TrayIcon.h"
#include "platform/core/Application.h"
#include "platform/core/Registry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace kx {
namespace {

using test::DropFile;
using test::ServerWorld;

class MainWindowFormCups : public test::CupsTest {
protected:
    void SetUp() override {
        test::CupsTest::SetUp();
        World->WriteProfiles({});
    }

    static std::string Stored(const std::string& name) {
        TRegistry reg;
        if (!reg.OpenKeyReadOnly("\\Kestrelix\\TfrmMain") || !reg.ValueExists(name))
            return "<none>";
        return reg.ReadString(name);
    }

    // A real double click on a row of the job list.
    static void DoubleClickRow(TfrmMain& frm, int index) {
        TPZListView& list = *frm.pzlCurrent;
        const QPointF at(30, list.GetItemRect(index).Top + 3);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &event);
        }
    }

    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
};

TEST_F(MainWindowFormCups, PlacementStopBoxesAndSortOrderSurviveARestart) {
    const QRect placed(40, 50, 720, 460);
    {
        TfrmMain frm;
        frm.show();
        frm.setGeometry(placed);
        frm.chkStopPrinting->setChecked(true);
        frm.pzlCurrent->SetSortedColumn(2);
        frm.pzlCurrent->SetSortedDirection(sdDescending);
        frm.close();
    }
    EXPECT_EQ(Stored("chkStopCollecting_Checked"), "False");
    EXPECT_EQ(Stored("chkStopPrinting_Checked"), "True");
    EXPECT_EQ(Stored("pzlCurrent_SortedColumn"), "2");
    EXPECT_EQ(Stored("pzlCurrent_SortedDirection"), "sdDescending");

    TfrmMain next;
    // The sort order is read back while the window is built, before it is ever shown.
    EXPECT_EQ(next.pzlCurrent->SortedColumn(), 2);
    EXPECT_EQ(next.pzlCurrent->SortedDirection(), sdDescending);
    next.show();
    EXPECT_EQ(next.geometry(), placed);
    EXPECT_TRUE(next.chkStopPrinting->isChecked());
    EXPECT_FALSE(next.chkStopCollecting->isChecked());
}

TEST_F(MainWindowFormCups, AWindowDestroyedUnclosedKeepsItsValues) {
    {
        TfrmMain frm;
        frm.show();
        frm.chkStopCollecting->setChecked(true);
        frm.pzlCurrent->SetSortedColumn(5);
    }
    EXPECT_EQ(Stored("chkStopCollecting_Checked"), "True");
    EXPECT_EQ(Stored("pzlCurrent_SortedColumn"), "5");
    EXPECT_EQ(Stored("pzlCurrent_SortedDirection"), "sdAscending");
}

TEST_F(MainWindowFormCups, TrayIconShowsTheWindowAndHidingNeverLosesIt) {
    TfrmMain frm;
    EXPECT_FALSE(frm.KxTrayIcon->Icon().Empty());
    EXPECT_FALSE(frm.KxTrayIcon->Icon().ToQIcon().isNull());
    EXPECT_EQ(frm.KxTrayIcon->PopupMenu(), frm.popMenu);
    EXPECT_TRUE(frm.KxTrayIcon->GetActive());

    // A window that was never shown stays hidden when the start-up hide comes.
    frm.MinimizeTimer();
    EXPECT_FALSE(frm.isVisible());

    frm.show();
    ASSERT_FALSE(TKxTrayIcon::SystemTrayAvailable()); // headless: no notification area
    // Each way of hiding leaves the window reachable (minimised), and each way back shows it.
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> ways = {
        {[&] { frm.btnHideClick(); },
         [&] {
             frm.KxTrayIcon->TrayMessage(WM_LBUTTONDOWN);
             frm.KxTrayIcon->TrayMessage(WM_LBUTTONUP);
         }},
        {[&] { frm.popHide->trigger(); }, [&] { frm.KxTrayIcon->TrayMessage(WM_LBUTTONDBLCLK); }},
        {[&] { frm.MinimizeTimer(); }, [&] { frm.popShow->trigger(); }},
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        ways[i].first();
        EXPECT_TRUE(frm.isVisible()) << i;
        EXPECT_TRUE(frm.isMinimized()) << i;
        ways[i].second();
        EXPECT_TRUE(frm.isVisible()) << i;
        EXPECT_FALSE(frm.isMinimized()) << i;
    }
}

TEST_F(MainWindowFormCups, StopBoxesAndTheTrayPauseHoldThePasses) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("S", in);
    profile[sfTxtPrinter] = "default";
    World->WriteSettings();
    World->WriteProfiles({profile});
    TfrmMain frm;
    DropFile(in + "/a.txt", "x");

    frm.chkStopCollecting->setChecked(true);
    frm.tmrMonitorFoldersTimer();
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 0);
    frm.chkStopCollecting->setChecked(false);
    frm.chkStopPrinting->setChecked(true);
    frm.tmrMonitorFoldersTimer(); // collecting goes on while printing stops
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
    frm.tmrProcessJobsTimer();
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
    frm.chkStopPrinting->setChecked(false);
    // The job prints; its row goes once the scheduler says the pages came out.
    EXPECT_TRUE(test::WaitWhileChanging([&] { return frm.pzlCurrent->Items().Count() == 0; },
                                        [&] { return World->WorkMark({in}); }, test::ServerStillMs,
                                        [&] { frm.tmrProcessJobsTimer(); }))
        << World->ErrorLog();

    // Pausing from the tray menu stops the whole timer list, the start-up hide included.
    frm.popPause->trigger();
    EXPECT_FALSE(frm.kxTmrList->GetActive());
    EXPECT_TRUE(frm.popPause->isChecked());
    EXPECT_FALSE(frm.popResumeprinting->isChecked());
    frm.popResumeprinting->trigger();
    EXPECT_TRUE(frm.kxTmrList->GetActive());
    EXPECT_FALSE(frm.popPause->isChecked());
    EXPECT_TRUE(frm.popResumeprinting->isChecked());
}

// A main window whose status line a screen shows, or not, as the test says.
class TSeenWindow : public TfrmMain {
public:
    bool Seen = true;

protected:
    bool StatusLineSeen() const override { return Seen; }
};

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    return test::WaitUntil(condition, timeoutMs, [] { Application()->ProcessMessages(); });
}

// The start-up hide comes four seconds after the start, or after printing was resumed when it was
// paused before, although a collection pass every second restarts the timer list's periods. While
// the status line is seen the main loop ticks on and the line shows each pass; once nobody sees
// it the loop sleeps, and the window coming back wakes it. What must come is waited for as long as
// only a hang takes; what must not come within its time, for longer than that time.
TEST_F(MainWindowFormCups, TheStartUpHideComesAndTheLoopSleepsOnlyUnseen) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("S", in);
    profile[sfTxtPrinter] = "default";
    World->WriteSettings(); // a pass every second
    World->WriteProfiles({profile});
    TSeenWindow frm;
    frm.show();
    frm.popPause->trigger();
    EXPECT_FALSE(PumpUntil([&] { return frm.isMinimized(); }, 4500));
    frm.popResumeprinting->trigger();
    const auto resumed = std::chrono::steady_clock::now();
    std::set<std::string> texts;
    ASSERT_TRUE(PumpUntil(
        [&] {
            texts.insert(frm.sbMain->text().toStdString());
            return frm.isMinimized();
        },
        test::ServerStillMs));
    EXPECT_GE(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(3900));
    EXPECT_FALSE(frm.Minimize->GetEnabled());
    EXPECT_TRUE(texts.count("Monitoring folders..")) << texts.size();

    EXPECT_FALSE(PumpUntil([&] { return frm.Engine().Asleep(); }, 1500));
    frm.Seen = false;
    ASSERT_TRUE(PumpUntil([&] { return frm.Engine().Asleep(); }, test::ServerStillMs));
    frm.showNormal();
    EXPECT_TRUE(PumpUntil([&] { return !frm.Engine().Asleep(); }, test::ServerStillMs));
}

// A main window on a desktop with a notification area.
class TTrayWindow : public TfrmMain {
protected:
    bool CanHideToTray() const override { return true; }
};

TEST_F(MainWindowFormCups, HiddenToTheTrayTheWindowComesBackAsItWasLeft) {
    {
        TfrmMain frm;
        frm.show();
        frm.close(); // both stop boxes stored unticked
    }
    TTrayWindow frm;
    frm.show();
    frm.chkStopPrinting->setChecked(true);
    frm.pzlCurrent->SetSortedColumn(3);
    frm.btnHideClick();
    EXPECT_FALSE(frm.isVisible());
    frm.KxTrayIcon->TrayMessage(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(frm.isVisible());
    // Showing restores the stored values: they are the ones the window had when it was hidden.
    EXPECT_TRUE(frm.chkStopPrinting->isChecked());
    EXPECT_EQ(frm.pzlCurrent->SortedColumn(), 3);
}

TEST_F(MainWindowFormCups, DoubleClickPreviewsOkAndPausedJobsOnly) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("P", in);
    profile[sfTifPrinter] = "default";
    World->WriteProfiles({profile});
    TfrmMain frm;
    frm.chkStopPrinting->setChecked(true);
    frm.show();
    DropFile(in + "/a.tif", "x");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);

    std::vector<std::pair<std::string, std::string>> previews;
    frm.OnPreview = [&](const std::string& type, const std::string& path) {
        previews.emplace_back(type, path);
    };
    const std::string locked = in + "/a_kx@lk_TIFF";
    struct Case {
        const char* status;
        bool previewed;
    };
    for (const Case& c : {Case{"Ok", true}, Case{"Paused", true}, Case{"Printing", false}}) {
        previews.clear();
        frm.SetJobStatus(0, c.status);
        DoubleClickRow(frm, 0);
        if (c.previewed)
            EXPECT_EQ(previews, (std::vector<std::pair<std::string, std::string>>{{"TIFF", locked}}))
                << c.status;
        else
            EXPECT_TRUE(previews.empty()) << c.status;
    }

    // A file the preview cannot read is reported by the application object; the job stays.
    frm.SetJobStatus(0, "Ok");
    std::string reported;
    Application()->OnException = [&](const std::exception& e) { reported = e.what(); };
    frm.OnPreview = [](const std::string&, const std::string&) { throw EConvertError("unreadable"); };
    DoubleClickRow(frm, 0);
    Application()->OnException = nullptr;
    EXPECT_EQ(reported, "unreadable");
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
}

} // namespace
} // namespace kx
