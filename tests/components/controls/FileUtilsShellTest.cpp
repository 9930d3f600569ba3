// The file routines that follow the desktop's conventions: system folders, byte-range locks, the
// single form of names, special folders and link files, and the folder and computer browser.
#include "components/controls/BrowseFolderDlg.h"
#include "components/controls/FileUtils.h"
#include "components/controls/VclUtils.h"
#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHostInfo>
#include <QInputDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {
namespace {

using test::TempDir;

// Sets environment variables for one test and puts the former values back.
class ScopedEnv {
public:
    // The former value, or its absence, is saved before overwriting, so the destructor can put it
    // back.
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    // Restoring in reverse order means a variable set twice ends with the value it had before the
    // first Set.
    ~ScopedEnv() {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    // Pairs of name and former value. nullopt marks a variable that did not exist and must be
    // removed again.
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// The array initializer runs the lock calls in order, so each step sees the locks left by the
// steps before it. Errors come back as errno values, with 0 for success. A lock held through one
// descriptor blocks another descriptor of the same file. A read-only descriptor can lock a region
// no one holds, but not one held for writing. Offsets past 32 bits work, and -1 gives EBADF.
TEST(FileUtilsShell, ByteRangeLocksBelongToTheOpenFile) {
    TempDir dir;
    test::WriteFileBytes(dir / "data", std::string(100, 'x'));
    const int first = ::open((dir / "data").c_str(), O_RDWR | O_CLOEXEC);
    const int second = ::open((dir / "data").c_str(), O_RDWR | O_CLOEXEC);
    const int reader = ::open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const struct {
        const char* step;
        int result;
    } steps[] = {
        {"first locks 10..19", FileLock(first, 10, 10)},
        {"second cannot lock 15..24", FileLock(second, 15, 10)},
        {"second locks 20..29", FileLock(second, 20, 10)},
        {"a reader cannot share 25..26", FileLock(reader, 25, 2)},
        {"first unlocks 10..19", FileUnlock(first, 10, 10)},
        {"second now locks 10..19", FileLock(second, 10, 10)},
        {"a reader shares 50..59", FileLock(reader, 50, 10)},
        {"beyond 32 bits", FileLock(first, std::int64_t(1) << 40, 10)},
        {"a closed descriptor", FileLock(-1, 0, 10)},
    };
    // One result per step, in the order of the steps above.
    const int expected[] = {0, EAGAIN, 0, EAGAIN, 0, 0, 0, 0, EBADF};
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(steps[i].result, expected[i]) << steps[i].step;
    for (int fd : {first, second, reader})
        ::close(fd);
}

// Short and long forms are the same here, so an existing name comes back unchanged. A missing file
// gives an empty file name. The path routines keep each separator and empty every part that does
// not exist, so a missing folder before the file gives base + "//".
TEST(FileUtilsShell, NamesHaveOneFormAndMissingPartsAreEmpty) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Long Folder Name");
    test::WriteFileBytes(dir / "Long Folder Name/Document name.text", "x");
    const std::string base = dir.Path().string();
    const struct {
        std::string name;
        std::string file; // ShortToLongFileName and LongToShortFileName
        std::string path; // ShortToLongPath and LongToShortPath
    } cases[] = {
        {base + "/Long Folder Name/Document name.text", "Document name.text",
         base + "/Long Folder Name/Document name.text"},
        {base + "/Long Folder Name", "Long Folder Name", base + "/Long Folder Name"},
        {base + "/Long Folder Name/missing.txt", "", base + "/Long Folder Name/"},
        {base + "/missing/Document name.text", "", base + "//"},
        {"relative/part", "", "relative/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortToLongFileName(c.name), c.file) << c.name;
        EXPECT_EQ(LongToShortFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ShortToLongPath(c.name), c.path) << c.name;
        EXPECT_EQ(LongToShortPath(c.name), c.path) << c.name;
    }
}

// The Windows folder ids map onto the XDG variables set below. Startup is config/autostart,
// programs is data/applications and the profile is HOME. An unknown id throws EWin32Error.
// ScopedEnv restores the variables when the test ends.
TEST(FileUtilsShell, SystemFoldersAndLinkFiles) {
    TempDir home;
    ScopedEnv env;
    env.Set("HOME", home.Path().string());
    env.Set("XDG_CONFIG_HOME", home / "config");
    env.Set("XDG_DATA_HOME", home / "data");
    EXPECT_EQ(GetWindowsDir(), home / "config");
    EXPECT_TRUE(DirExists(GetSystemDir()));
    EXPECT_EQ(SpecialFolderPath(CSIDL_STARTUP), home / "config/autostart");
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAMS), home / "data/applications");
    EXPECT_EQ(SpecialFolderPath(CSIDL_PROFILE), home.Path().string());
    EXPECT_THROW(SpecialFolderPath(0x7777), EWin32Error);

    // A program is linked as an application that starts it, a document as a link to its URL.
    const std::string program = home / "my tool";
    // The executable bit makes this file a program, so its link is an Application entry that runs
    // it.
    test::WriteFileBytes(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    // A plain document gets a Link entry instead. Its file URL percent-encodes the space as %20
    // and the '%' as %25, and its icon comes from the file type.
    test::WriteFileBytes(home / "notes 100%.txt", "text");
    CreateFileLink(program, "Tool", CSIDL_STARTUP);
    CreateFileLink(home / "notes 100%.txt", "Notes", CSIDL_PROGRAMS);

    // Entries are named after the given link name, with .desktop added, inside the folder of the
    // given id.
    const std::string tool = home / "config/autostart/Tool.desktop";
    TIniFile toolEntry(tool);
    EXPECT_EQ(toolEntry.ReadString("Desktop Entry", "Type", ""), "Application");
    // The program is quoted as the entry format asks (an ini reader strips the quotes).
    EXPECT_NE(test::ReadFileBytes(tool).find("\nExec=\"" + program + "\"\n"), std::string::npos);
    EXPECT_EQ(toolEntry.ReadString("Desktop Entry", "Name", ""), "Tool");
    const std::string notes = home / "data/applications/Notes.desktop";
    TIniFile notesEntry(notes);
    EXPECT_EQ(notesEntry.ReadString("Desktop Entry", "Type", ""), "Link");
    EXPECT_EQ(notesEntry.ReadString("Desktop Entry", "URL", ""),
              "file://" + home.Path().string() + "/notes%20100%25.txt");
    EXPECT_EQ(notesEntry.ReadString("Desktop Entry", "Icon", ""), "text-plain");

    // Only the named entry in the given folder is removed. The Notes link in the other folder
    // stays.
    DeleteFileLink("Tool", CSIDL_STARTUP);
    EXPECT_FALSE(std::filesystem::exists(tool));
    EXPECT_TRUE(std::filesystem::exists(notes));
}

// ---- the browser ----

struct BrowseHook {
    // OnShowBrowseDialog is one global, so each new hook replaces the previous one. The hook
    // receives the component and its dialog, sets the choice, and returns true to accept or false
    // to cancel.
    explicit BrowseHook(std::function<bool(TBrowseFolderDlg&, QDialog&)> hook) {
        OnShowBrowseDialog = std::move(hook);
    }
    // Clearing the global keeps a hook from reaching later tests.
    ~BrowseHook() { OnShowBrowseDialog = nullptr; }
};

// Dialog() is set only while Execute runs.
TEST(BrowseFolderDlg, OpensOnTheFolderAndGivesTheChosenOne) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "start");
    std::filesystem::create_directories(dir.Path() / "other");
    TBrowseFolderDlg browser(nullptr);
    browser.DialogText = "Choose the collection folder";
    browser.FolderName = dir / "start/";
    browser.HelpContext = 200;
    int initialized = 0;
    std::vector<std::string> selections;
    // OnInitialized fires once for each Execute, with the component as sender.
    browser.OnInitialized = [&](TComponent* sender) {
        EXPECT_EQ(sender, &browser);
        ++initialized;
    };
    // The first selection reported is the starting FolderName, including its trailing slash.
    browser.OnSelChanged = [&](TComponent*) { selections.push_back(browser.SelectionText()); };
    BrowseHook hook([&](TBrowseFolderDlg& sender, QDialog& dialog) {
        EXPECT_EQ(sender.Dialog(), &dialog);
        EXPECT_EQ(dialog.windowTitle(), "Choose the collection folder");
        // A help button is shown because HelpContext is not zero. The cancel hook below checks
        // that it is gone at 0.
        EXPECT_NE(dialog.findChild<QPushButton*>("HelpButton"), nullptr);
        EXPECT_TRUE(sender.OkEnabled());
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        EXPECT_NE(files, nullptr);
        files->setDirectory(QString::fromStdString(dir.Path().string()));
        files->selectFile(QString::fromStdString(dir / "other"));
        return true;
    });
    ASSERT_TRUE(browser.Execute());
    EXPECT_EQ(initialized, 1);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.front(), dir / "start/");
    EXPECT_EQ(browser.FolderName, dir / "other");
    // Execute clears Dialog() before it returns.
    EXPECT_EQ(browser.Dialog(), nullptr);

    // A folder that does not exist opens on the default place; cancelling keeps the name.
    browser.FolderName = dir / "missing";
    browser.HelpContext = 0;
    BrowseHook cancel([&](TBrowseFolderDlg&, QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QPushButton*>("HelpButton"), nullptr);
        return false;
    });
    // A refused dialog makes Execute return false and leaves FolderName as it was.
    EXPECT_FALSE(browser.Execute());
    EXPECT_EQ(browser.FolderName, dir / "missing");

    // BrowseDirectory goes through the component.
    std::string folder = dir / "start";
    BrowseHook accept([&](TBrowseFolderDlg&, QDialog&) { return true; });
    // Accepting without changing the selection gives back the same folder.
    EXPECT_TRUE(BrowseDirectory(folder, "Folder"));
    EXPECT_EQ(folder, dir / "start");
}

// The computer browser is an input dialog whose choices include the local host name and
// "localhost".
TEST(BrowseFolderDlg, ComputersAreTheKnownHostNames) {
    std::string computer;
    QStringList offered;
    BrowseHook hook([&](TBrowseFolderDlg& sender, QDialog& dialog) {
        auto* hosts = qobject_cast<QInputDialog*>(&dialog);
        EXPECT_NE(hosts, nullptr);
        EXPECT_EQ(sender.BrowseKind, bfComputers);
        offered = hosts->comboBoxItems();
        hosts->setTextValue("localhost");
        return true;
    });
    EXPECT_TRUE(BrowseComputer(computer, "Computer"));
    EXPECT_EQ(computer, "localhost");
    EXPECT_TRUE(offered.contains(QHostInfo::localHostName()));
    EXPECT_TRUE(offered.contains("localhost"));
}

// With no hook installed, the call returns false and leaves the folder name as it was.
TEST(BrowseFolderDlg, NobodyToAnswerChoosesNothing) {
    std::string folder = "/tmp";
    EXPECT_FALSE(BrowseDirectory(folder, "Folder"));
    EXPECT_EQ(folder, "/tmp");
}

} // namespace
} // namespace kx
