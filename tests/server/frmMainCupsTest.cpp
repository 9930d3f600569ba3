// The main window in this process, headless, against the private scheduler.
#include "server/frmMain.h"

#include "ServerFixture.h"
#include "components/services/KxTimerList.h"
#include "components/services/PZListView.h"
#include "platform/core/Application.h"
#include "platform/core/Registry.h"
#include "platform/printing/Printer.h"
#include "server/ServerError.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kx {
namespace {

using test::DropFile;
using test::FilesIn;
using test::ReadFileBytes;
using test::ServerWorld;

// Each test gets a fresh ServerWorld. List rows are tab-separated parts: type, name, folder,
// profile, status and date/time, read as parts 0 to 5 through Part.
class MainWindowCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();

    // Copies the rows in their current list order, so later changes to the list do not alter what
    // a test has already read.
    static std::vector<std::string> Rows(TfrmMain& frm) {
        std::vector<std::string> rows;
        for (int i = 0; i < frm.pzlCurrent->Items().Count(); ++i)
            rows.push_back(frm.pzlCurrent->Items()[i]);
        return rows;
    }
    static std::string Part(const std::string& row, int n) { return ItemToItemPart(row, n); }
};

// No profiles are written first, so constructing the window alone must create the profile file
// with exactly these three bytes and start its timers.
TEST_F(MainWindowCups, FirstStartCreatesAnEmptyProfileFile) {
    TfrmMain frm;
    EXPECT_EQ(ReadFileBytes(World->ProfileFile()), std::string("\xF0\xF2\xF1"));
    EXPECT_EQ(frm.windowTitle().toStdString(), "Kestrelix Pro.");
    EXPECT_EQ(Application()->GetTitle(), "Kestrelix Pro.");
    // The folder poll interval is in milliseconds: 1000 means a one-second poll.
    EXPECT_EQ(frm.tmrMonitorFolders->GetInterval(), 1000);
    EXPECT_TRUE(frm.kxTmrList->GetActive());
    EXPECT_EQ(frm.pzlCurrent->Columns().GetCount(), 6);
    EXPECT_EQ(frm.pzlCurrent->Columns()[5]->Name(), "Date / time");
    EXPECT_EQ(frm.Minimize->GetInterval(), 4000);
    EXPECT_FALSE(frm.Minimize->GetCycled());
}

TEST_F(MainWindowCups, CollectionLocksAndQueuesAndTheNextStartQueuesLockedFilesAgain) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("P1", in);
    profile[sfPdfPrinter] = "default";
    profile[sfRtfPrinter] = "default";
    World->WriteSettings();
    World->WriteProfiles({profile});
    // Left locked by a run that was killed.
    DropFile(in + "/old_kx@lk_PDF", "%PDF-old");
    DropFile(in + "/report.final.rtf", "{\\rtf1 x}");
    DropFile(in + "/scan.pdf", "%PDF-1.4");
    DropFile(in + "/notes.txt", "not printed: TXT is NONE");
    // After collection, report.final.rtf has its dot turned into an underscore and gains the RTF
    // lock suffix. notes.txt stays untouched because the profile names no TXT printer.
    const std::vector<std::string> locked = {"notes.txt", "old_kx@lk_PDF", "report_final_kx@lk_RTF",
                                             "scan_kx@lk_PDF"};
    {
        // The file left locked is queued as it is, whatever the pattern would make of a plain name.
        TfrmMain frm;
        EXPECT_EQ(FilesIn(in),
                  (std::vector<std::string>{"notes.txt", "old_kx@lk_PDF", "report.final.rtf", "scan.pdf"}));
        // The one row present before any collection is the leftover locked PDF.
        ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
        frm.CollectJobs(false);
        EXPECT_EQ(FilesIn(in), locked);
        const auto rows = Rows(frm);
        // Three rows: the leftover, the RTF and the PDF. notes.txt is neither queued nor renamed.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(Part(rows[0], 1), "old");
        EXPECT_EQ(Part(rows[1], 0), "RTF"); // types in their scan order
        EXPECT_EQ(Part(rows[1], 1), "report_final");
        EXPECT_EQ(Part(rows[1], 2), in);
        EXPECT_EQ(Part(rows[1], 3), "P1");
        EXPECT_EQ(Part(rows[1], 4), "Ok");
        EXPECT_FALSE(Part(rows[1], 5).empty());
        EXPECT_EQ(Part(rows[2], 1), "scan");
        EXPECT_TRUE(frm.kxTmrList->GetActive());
    }
    // The next start queues every locked file again, under its locked name.
    TfrmMain again;
    // A second window over the same folder does not rename files that are already locked; it
    // queues all three under the names they already have.
    EXPECT_EQ(FilesIn(in), locked);
    EXPECT_EQ(again.pzlCurrent->Items().Count(), 3);
}

TEST_F(MainWindowCups, SpoolerLimitSkipsCollectionAndStopsPrinting) {
    // The second argument keeps this printer holding its jobs, so jobs sent with lp stay in its
    // spooler.
    test::TestPrinter held("kx-held", true);
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("S", in);
    profile[sfPdfPrinter] = held.Name();
    // The spooler limit here is 1, as the comment below says.
    World->WriteSettings(1, 1);
    World->WriteProfiles({profile});
    TfrmMain frm;
    frm.Engine().Waits = {0, 60, 1};
    DropFile(in + "/a.pdf", "%PDF");
    // Two jobs held on the stopped printer exceed the limit of 1.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(test::RunTool("lp", {"-d", held.Name(), "/etc/hostname"}).ExitCode, 0);
    // Two held jobs are over the limit, so this collection neither queues a.pdf nor renames it.
    frm.CollectJobs(false);
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 0);
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"a.pdf"});
    // A queued job stays: the pass stops before it and says why.
    frm.pzlCurrent->Items().Add("PDF\ta\t" + in + "\tS\tOk\t");
    frm.ProcessJobs(false, true);
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
    const std::string status = frm.sbMain->text().toStdString();
    EXPECT_NE(status.find(" - too many spooler jobs, slowing down.."), std::string::npos) << status;
    // std::stoi reads the number the status text starts with, and throws if it does not start with
    // one. With two jobs held here, that number must be at least 2.
    EXPECT_GE(std::stoi(status), 2);
    EXPECT_EQ(frm.sbMain->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x00));
    // Calling the clear-status timer handler directly empties the status text.
    frm.tmrClearStatusTimer();
    EXPECT_EQ(frm.sbMain->text().toStdString(), "");
}

class PassesCups : public MainWindowCups {
protected:
    std::string In;
    // The base SetUp runs first. Settings and the TXT profile are written before any test
    // constructs its window, because the window reads them at construction.
    void SetUp() override {
        MainWindowCups::SetUp();
        In = World->Folder("in");
        World->WriteSettings();
        World->WriteProfiles({ServerWorld::TxtProfile(In)});
    }
};

TEST_F(PassesCups, RemoveDuringAPassWaitsForItsEnd) {
    auto scripted = std::make_unique<test::ScriptedEngine>();
    // The reference is taken before the move. Moving the unique_ptr hands ownership to the window
    // but leaves the engine object where it is, so the reference stays usable.
    test::ScriptedEngine& engine = *scripted;
    TfrmMain frm(std::move(scripted));
    // Stands in for the confirmation dialog; returning true answers yes.
    frm.OnConfirm = [](const std::string& text, const std::string& title) {
        EXPECT_EQ(title, "Confirmation");
        EXPECT_EQ(text, "Remove File?");
        return true;
    };
    DropFile(In + "/a.txt", "a");
    DropFile(In + "/b.txt", "b");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 2);
    std::vector<std::string> printed;
    // Called once for each TXT file the pass prints, with its locked path. The first call removes
    // row 1 in the middle of the pass and then swaps the two rows.
    engine.OnTxt = [&](const std::string& path) {
        printed.push_back(path);
        if (printed.size() == 1) {
            // While the first job prints, the user removes the other one, and the list is re-sorted.
            frm.pzlCurrent->SetItemIndex(1);
            frm.btnRemoveClick();
            // Inside the pass the removal is only recorded: b's locked file still exists.
            EXPECT_TRUE(std::filesystem::exists(In + "/b_kx@lk_TXT"));
            frm.pzlCurrent->Items().Exchange(0, 1);
        }
        return true;
    };
    // One tick of the processing timer runs a whole pass.
    frm.tmrProcessJobsTimer();
    // The pass removed its own row, not the one that moved into its place; the removal ran after
    // the pass, so b was not printed and its file is gone.
    EXPECT_EQ(printed, std::vector<std::string>{In + "/a_kx@lk_TXT"});
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 0);
    // Only print.log is left; both locked text files are gone.
    EXPECT_EQ(FilesIn(In), std::vector<std::string>{"print.log"});
}

TEST_F(PassesCups, PauseResumeRemoveOnRows) {
    TfrmMain frm;
    std::vector<std::pair<std::string, std::string>> messages;
    frm.OnMessage = [&](const std::string& text, const std::string& title) {
        messages.emplace_back(text, title);
    };
    bool answer = false;
    frm.OnConfirm = [&](const std::string&, const std::string&) { return answer; };
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        DropFile(In + "/" + name, "x");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 3);
    // The date is kept to check that pausing leaves the date part as it was.
    const std::string date = Part(frm.pzlCurrent->Items()[1], 5);

    frm.pzlCurrent->SetItemIndex(-1);
    // With no row selected, pause and remove only show "Nothing selected". Remove's message has
    // the title "Information"; pause's has an empty title.
    frm.btnPauseClick();
    frm.btnRemoveClick();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("Nothing selected"), std::string()));
    EXPECT_EQ(messages[1], std::make_pair(std::string("Nothing selected"), std::string("Information")));

    frm.pzlCurrent->SetItemIndex(1);
    frm.btnPauseClick();
    EXPECT_EQ(Part(frm.pzlCurrent->Items()[1], 4), "Paused");
    EXPECT_EQ(Part(frm.pzlCurrent->Items()[1], 5), date);
    frm.btnResumeClick();
    EXPECT_EQ(Part(frm.pzlCurrent->Items()[1], 4), "Ok");
    frm.btnPauseAllClick();
    for (const auto& row : Rows(frm))
        EXPECT_EQ(Part(row, 4), "Paused");
    frm.btnResumeAllClick();
    for (const auto& row : Rows(frm))
        EXPECT_EQ(Part(row, 4), "Ok");

    // Row 1 is still selected. The first removal is declined and changes nothing; the second
    // removes b's row and deletes its locked file.
    frm.btnRemoveClick(); // answered No
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 3);
    answer = true;
    frm.btnRemoveClick();
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 2);
    EXPECT_EQ(FilesIn(In), (std::vector<std::string>{"a_kx@lk_TXT", "c_kx@lk_TXT"}));
    // answer is still true, so remove-all clears every row and deletes every locked file.
    frm.btnRemoveAllClick();
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 0);
    EXPECT_TRUE(FilesIn(In).empty());
}

TEST_F(MainWindowCups, DateColumnSortsAsDates) {
    World->WriteProfiles({});
    TfrmMain frm;
    for (const char* name : {"en_US", "de_DE"}) {
        // Dates are written with the engine's format settings for each locale. The comparison must
        // parse them back in that same locale.
        frm.Engine().FormatSettings = TFormatSettings::FromLocale(QLocale(QString::fromUtf8(name)));
        auto text = [&](int y, int m, int d, int h) {
            return FormatDateTime("c", ComposeDateTime(EncodeDate(y, m, d), EncodeTime(h, 5, 0, 0)),
                                  frm.Engine().FormatSettings);
        };
        // Alphabetically these sort the other way round in both locales.
        const std::vector<std::string> dates = {text(2026, 11, 2, 9), text(2026, 3, 10, 14),
                                                text(2025, 12, 24, 0)};
        frm.pzlCurrent->Items().Clear();
        for (size_t i = 0; i < dates.size(); ++i)
            frm.pzlCurrent->Items().Add("TXT\tf" + std::to_string(i) + "\tp\tT\tOk\t" + dates[i]);
        frm.pzlCurrent->SetSortCriteria(true, 5, sdAscending);
        frm.pzlCurrent->QuickSort();
        const auto rows = Rows(frm);
        EXPECT_EQ(Part(rows[0], 1), "f2") << name << ": " << dates[2];
        EXPECT_EQ(Part(rows[1], 1), "f1") << name << ": " << dates[1];
        EXPECT_EQ(Part(rows[2], 1), "f0") << name << ": " << dates[0];
        // Arguments are two row indexes and a column. The result is 0 for a row against itself and
        // -1 when the first row sorts first.
        EXPECT_EQ(frm.pzlCurrentCompareItems(0, 0, 5), 0);
        EXPECT_EQ(frm.pzlCurrentCompareItems(1, 0, 1), -1); // "f1" before "f2"
    }
    frm.pzlCurrent->Items().Add("TXT\tx\tp\tT\tOk\tnot a date");
    // A date part that cannot be parsed throws instead of being ordered.
    EXPECT_THROW(frm.pzlCurrentCompareItems(0, frm.pzlCurrent->Items().Count() - 1, 5), EConvertError);
}

TEST_F(MainWindowCups, SettingsConfirmedStoreValuesAndUnlockQueuedFiles) {
    const std::string in = World->Folder("in");
    auto profile = ServerWorld::Profile("T", in);
    profile[sfTxtPrinter] = "default";
    World->WriteSettings();
    World->WriteProfiles({profile});
    TfrmMain frm;
    DropFile(in + "/a.txt", "x");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
    // Returning true confirms the dialog. The edited values are then applied and stored.
    frm.OnEditSettings = [&](TGeneralSettings& values, SettingsLL&) {
        EXPECT_TRUE(frm.SettingsOpen());
        EXPECT_EQ(values.ProfileNames, std::vector<std::string>{"T"});
        values.PollSecs = 3;
        values.MaxInSpoolers = 9;
        frm.tmrMonitorFoldersTimer(); // no pass while the dialog is open
        EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
        return true;
    };
    frm.btnSettingsClick();
    EXPECT_FALSE(frm.SettingsOpen());
    // 3 seconds become a 3000 ms poll interval.
    EXPECT_EQ(frm.tmrMonitorFolders->GetInterval(), 3000);
    EXPECT_EQ(frm.SpoolerLimit(), 9);
    // The queued file is queued again under the profiles as they are now.
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
    // Requeueing keeps the file's locked name; it is not locked a second time.
    EXPECT_EQ(FilesIn(in), std::vector<std::string>{"a_kx@lk_TXT"});
    TRegistry reg;
    // The confirmed values are also written to this registry key, where they can be read back as
    // integers.
    reg.OpenKey("\\SOFTWARE\\Tervox\\KestrelixPro", false);
    EXPECT_EQ(reg.ReadInteger("PollSecs"), 3);
    EXPECT_EQ(reg.ReadInteger("MaxInSpoolers"), 9);
}

} // namespace
} // namespace kx
