/*
 * Tests TKxTrayIcon, TIconList and the shell helpers that sit beside them. The tray tests feed
 * Windows-style mouse message codes to TrayMessage one at a time. The OnClick and OnDblClick
 * handlers write to a log string, so the order of the messages decides what is reported. Icon
 * lists are checked for change notification and a stream round trip. The shell helpers are checked
 * for icon extraction, starting programs without a shell and the about box, using real files in a
 * temporary folder.
 */
#include "components/services/TrayIcon.h"

#include "components/controls/VclUtils.h"
#include "platform/core/Stream.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kx;

namespace {

// A solid 16 by 16 icon, so tests can tell frames apart by colour and check a pixel of an
// extracted image.
std::unique_ptr<TIcon> MakeIcon(QRgb color) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    auto icon = std::make_unique<TIcon>();
    icon->SetImage(image);
    return icon;
}

class TrayIconTest : public testing::Test {
protected:
    TrayIconTest() {
        // Each handler appends a word and a space, so a test reads the order of events from Log.
        Tray.OnClick = [this](TComponent*, TMouseButton b, TShiftState, int, int) {
            Log += b == mbLeft ? "click-left " : "click-right ";
        };
        Tray.OnDblClick = [this](TComponent*) { Log += "dblclick "; };
    }
    // Messages are handed over in the order given, as a sequence of the icon's notifications.
    void Send(std::initializer_list<unsigned> messages) {
        for (unsigned m : messages)
            Tray.TrayMessage(m);
    }
    // The icon has no owner component.
    TKxTrayIcon Tray{nullptr};
    std::string Log;
};

} // namespace

TEST_F(TrayIconTest, AnIconIsAddedOnlyWhenThereIsOne) {
    // The icon is active from the start, yet Loaded without an image adds nothing to the tray.
    // Added follows both whether there is an image and whether the icon is shown.
    EXPECT_TRUE(Tray.GetActive());
    Tray.Loaded();
    EXPECT_FALSE(Tray.Added());
    Tray.SetIcon(MakeIcon(qRgb(255, 0, 0)).get());
    EXPECT_TRUE(Tray.Added());
    Tray.Hide();
    EXPECT_FALSE(Tray.Added());
    Tray.Show();
    EXPECT_TRUE(Tray.Added());
    Tray.Icon().Clear();
    EXPECT_FALSE(Tray.Added());
}

TEST_F(TrayIconTest, TheTipIsTheHintsShortPartCutTo63Characters) {
    Tray.SetIcon(MakeIcon(qRgb(0, 255, 0)).get());
    Tray.SetHint(std::string(100, 'h'));
    // A hint longer than 63 characters is cut to its first 63.
    EXPECT_EQ(Tray.NotifyTip(), std::string(63, 'h'));
    // Only the part before the bar becomes the tip.
    Tray.SetHint("Kestrelix Pro|The print server that runs unattended");
    EXPECT_EQ(Tray.NotifyTip(), "Kestrelix Pro");
    std::string wide;
    for (int i = 0; i < 70; ++i)
        wide += "\xC3\xA9";
    Tray.SetHint(wide);
    EXPECT_EQ(Tray.NotifyTip(), wide.substr(0, 126)); // 63 characters, none cut in two
}

TEST_F(TrayIconTest, ClicksMenusAndDoubleClicks) {
    Tray.SetIcon(MakeIcon(qRgb(0, 0, 255)).get());
    // Without a menu a right click is a click.
    Send({WM_RBUTTONDOWN, WM_RBUTTONUP});
    EXPECT_EQ(Log, "click-right ");
    // A release without its press is no click.
    Log.clear();
    // This release had no earlier press, and a mouse move never makes a click.
    Send({WM_LBUTTONUP, WM_MOUSEMOVE});
    EXPECT_EQ(Log, "");

    QMenu menu;
    QAction* show = menu.addAction("Show");
    QObject::connect(show, &QAction::triggered, [this] { Log += "menu-show "; });
    Tray.SetPopupMenu(&menu);
    // With a menu set, a right click opens the menu and reports no click.
    Send({WM_RBUTTONDOWN, WM_RBUTTONUP});
    EXPECT_EQ(Log, "");
    EXPECT_TRUE(menu.isVisible());
    menu.hide();

    // A double click clicks the menu's enabled default entry, after the click of the first release.
    menu.setDefaultAction(show);
    // The first press and release report the left click, and the double-click message triggers the
    // default action. The last release has no press of its own, so it adds nothing.
    Send({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(Log, "click-left menu-show ");
    Log.clear();
    show->setEnabled(false);
    // With the default entry disabled, the double click falls back to OnDblClick.
    Send({WM_LBUTTONDBLCLK});
    EXPECT_EQ(Log, "dblclick ");

    // Disabled, nothing is processed; a deleted menu is forgotten.
    Log.clear();
    Tray.SetEnabled(false);
    Send({WM_LBUTTONDOWN, WM_LBUTTONUP});
    EXPECT_EQ(Log, "");
}

// Before the icon's menu opens, what the program's windows were doing with the mouse ends: an open
// pop-up closes and a mouse grab is let go.
TEST_F(TrayIconTest, TheMenuOpensOnlyAfterOtherPopupsAndGrabsEnd) {
    Tray.SetIcon(MakeIcon(qRgb(9, 9, 9)).get());
    QWidget form;
    auto* control = new QWidget(&form);
    form.show();
    // A grab and an open pop-up are set up first, so the test can see both end when the icon's
    // menu opens.
    control->grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), control);
    QMenu other;
    other.addAction("Other");
    other.popup(QPoint(10, 10));
    ASSERT_TRUE(other.isVisible());
    QMenu menu;
    menu.addAction("Show");
    Tray.SetPopupMenu(&menu);
    Send({WM_RBUTTONDOWN, WM_RBUTTONUP});
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_NE(QWidget::mouseGrabber(), control);
    menu.hide();
}

TEST_F(TrayIconTest, AnimationNeedsFrames) {
    // Without frames the animation cannot be switched on, and the request is ignored.
    Tray.SetAnimated(true);
    EXPECT_FALSE(Tray.GetAnimated());
    Tray.SetIcon(MakeIcon(qRgb(1, 2, 3)).get());
    Tray.Icons().Add(MakeIcon(qRgb(10, 0, 0)).get());
    Tray.Icons().Add(MakeIcon(qRgb(20, 0, 0)).get());
    Tray.SetInterval(5);
    // With two frames, switching on works and the first frame is the one shown.
    Tray.SetAnimated(true);
    ASSERT_TRUE(Tray.GetAnimated());
    EXPECT_EQ(Tray.GetActiveIcon(), Tray.Icons().Get(0));
    QElapsedTimer clock;
    clock.start();
    // Short event loops of 10 ms let the animation timer fire; the wait ends at the first frame
    // change or after test::ServerStillMs.
    while (Tray.IconIndex() == 0 && clock.elapsed() < test::ServerStillMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(Tray.IconIndex(), 1);
    // Hidden, the animation rests; shown again, it goes on.
    Tray.Hide();
    QEventLoop rest;
    // The first pause lets any tick already under way pass, so the index taken after it has
    // settled.
    QTimer::singleShot(60, &rest, &QEventLoop::quit);
    rest.exec();
    const int resting = Tray.IconIndex();
    QEventLoop still;
    QTimer::singleShot(60, &still, &QEventLoop::quit);
    still.exec();
    EXPECT_EQ(Tray.IconIndex(), resting);
    Tray.Show();
    clock.restart();
    while (Tray.IconIndex() == resting && clock.elapsed() < test::ServerStillMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_NE(Tray.IconIndex(), resting);
    // Emptying the frame list switches the animation off, and the shown icon goes back to Icon.
    Tray.Icons().Clear();
    EXPECT_FALSE(Tray.GetAnimated());
    EXPECT_EQ(Tray.GetActiveIcon(), &Tray.Icon());
}

TEST(IconList, StreamWithEmptySlotsRoundTrips) {
    TIconList list;
    int changes = 0;
    // Counts change notifications.
    list.OnChange = [&] { ++changes; };
    list.Add(MakeIcon(qRgb(255, 0, 0)).get());
    // AddIcon(nullptr) leaves an empty slot, while Add(nullptr) adds an empty icon; both come back
    // from the stream as empty slots.
    list.AddIcon(nullptr);
    list.Add(MakeIcon(qRgb(0, 255, 0)).get());
    list.Add(nullptr); // an empty icon
    // Each of the four additions reports once.
    EXPECT_EQ(changes, 4);
    list.BeginUpdate();
    list.Exchange(0, 2);
    list.Exchange(2, 0);
    list.Move(1, 3);
    list.Move(3, 1);
    // Nothing is reported between BeginUpdate and EndUpdate. EndUpdate then reports once for the
    // whole batch, even though the exchanges and moves cancel each other out.
    EXPECT_EQ(changes, 4);
    list.EndUpdate();
    EXPECT_EQ(changes, 5);
    list.Get(0)->SetImage(QImage()); // editing a frame in place reports too
    EXPECT_EQ(changes, 6);
    // Slot 0 gets a real image again after being emptied in place, so the round trip has two
    // images to compare.
    list.Put(0, MakeIcon(qRgb(0, 0, 9)).get());

    TMemoryStream stream;
    list.SaveToStream(stream);
    stream.SetPosition(0);
    TIconList copy;
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Count(), 4);
    // Frames are compared by their stored data.
    EXPECT_EQ(copy.Get(0)->Data(), list.Get(0)->Data());
    EXPECT_EQ(copy.Get(1), nullptr);
    EXPECT_EQ(copy.Get(2)->Data(), list.Get(2)->Data());
    EXPECT_EQ(copy.Get(3), nullptr); // an empty icon is stored as an empty slot
    EXPECT_FALSE(copy.Get(0)->ToQIcon().isNull());
}

TEST(IconList, DamagedStreamsFailWithoutHarm) {
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    const Case cases[] = {
        {"size beyond the stream", std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8)},
        {"count beyond the stream", std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8)},
        {"not an icon", std::string("\x01\x00\x00\x00\x04\x00\x00\x00"
                                    "abcd",
                                    12)},
    };
    // Each damaged stream goes into a fresh list, and LoadFromStream must throw Exception.
    for (const Case& c : cases) {
        TMemoryStream stream;
        stream.WriteString(c.Bytes);
        stream.SetPosition(0);
        TIconList list;
        EXPECT_THROW(list.LoadFromStream(stream), Exception) << c.Name;
    }
}

// ---- shell functions ----

TEST(TrayShell, IconExtractReadsIconFilesLaunchersAndRefusesOtherFiles) {
    // The temporary folder gets an icon file, a PNG, a launcher whose Icon key names the PNG, a
    // launcher with no Icon key and a text file.
    test::TempDir dir;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(dir / "red.ico"), "ICO"));
    ASSERT_TRUE(red.save(QString::fromStdString(dir / "red.png"), "PNG"));
    test::WriteFileBytes(dir / "app.desktop",
                         "[Desktop Entry]\nType=Application\nName=App\nIcon=" + (dir / "red.png") + "\n");
    test::WriteFileBytes(dir / "bare.desktop", "[Desktop Entry]\nType=Application\nName=Bare\n");
    test::WriteFileBytes(dir / "notes.txt", "plain text");
    // Index 1 of an icon file holding one image gives no icon. A launcher without an Icon key and
    // a missing file also give none, without an error.
    const struct {
        std::string file;
        int index;
        bool icon;
    } cases[] = {
        {dir / "red.ico", 0, true},     {dir / "red.ico", 1, false},      {dir / "red.png", 0, true},
        {dir / "app.desktop", 0, true}, {dir / "bare.desktop", 0, false}, {dir / "missing.ico", 0, false},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<TIcon> icon = IconExtract(c.file, c.index);
        EXPECT_EQ(icon != nullptr, c.icon) << c.file << " " << c.index;
        if (icon) {
            // The centre pixel of a 16 by 16 rendering must be the red the files were made with.
            const QImage image = icon->ToQIcon().pixmap(16, 16).toImage();
            EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red)) << c.file;
        }
    }
    // A file of no icon kind throws EResNotFound instead of returning no icon.
    try {
        IconExtract(dir / "notes.txt", 0);
        ADD_FAILURE() << "no exception";
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(),
                     "File specified is not an executable file, dynamic-link library, or icon file");
    }
    // A program carries no icon of its own here; it is no error.
    EXPECT_NO_THROW(IconExtract("/bin/sh", 0));
}

TEST(TrayShell, FileExecuteStartsProgramsWithoutAShell) {
    test::TempDir dir;
    // The parameters reach the program as words (double quotes group them), nothing expanded, and it runs in
    // the start folder. The record appears whole (written aside, then renamed), so a poll never reads it half
    // written.
    const std::string script = dir / "record.sh";
    // The script prints each argument followed by a bar into args.part, renames that to args and
    // exits with 7, which FileExecuteWait must return; chmod then makes it executable.
    test::WriteFileBytes(
        script,
        "#!/bin/sh\nprintf '%s|' \"$@\" > \"$PWD/args.part\"\nmv \"$PWD/args.part\" \"$PWD/args\"\nexit 7\n");
    ::chmod(script.c_str(), 0755);
    // The semicolon and the dollar expression must reach the script as literal text inside the
    // third word.
    EXPECT_EQ(FileExecuteWait(script, R"(one "two words" three;$(x))", dir.Path().string(), esHidden), 7);
    EXPECT_EQ(test::ReadFileBytes(dir / "args"), "one|two words|three;$(x)|");

    std::filesystem::remove(dir / "args");
    // FileExecute does not wait: it reports a successful start with a value above 32, so the test
    // polls for the record.
    EXPECT_GT(FileExecute(script, "again", dir.Path().string(), esNormal), 32);
    EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(dir / "args"); }));
    EXPECT_EQ(test::ReadFileBytes(dir / "args"), "again|");

    // A name without a folder is looked up on PATH.
    EXPECT_EQ(FileExecuteWait("true", "", "", esNormal), 0);
    // FileExecute gives 2 for a missing program and 3 for a missing start folder, while
    // FileExecuteWait reports a missing program as -1.
    EXPECT_EQ(FileExecute(dir / "missing", "", "", esNormal), 2);
    EXPECT_EQ(FileExecute(script, "", dir / "no-folder", esNormal), 3);
    EXPECT_EQ(FileExecuteWait(dir / "missing", "", "", esNormal), -1);

    // Each run state must map to the show command number listed beside it below.
    const int commands[] = {ExecStateShowCommand(esNormal), ExecStateShowCommand(esMinimized),
                            ExecStateShowCommand(esMaximized), ExecStateShowCommand(esHidden)};
    EXPECT_EQ(std::vector<int>(std::begin(commands), std::end(commands)), (std::vector<int>{1, 6, 3, 0}));
}

TEST(TrayShell, AboutBoxNamesTheProgram) {
    QString title, text;
    bool hasIcon = false;
    // The hook takes the box instead of running it, records what the box shows and returns the Ok
    // button as the one pressed.
    OnShowMessageBox = [&](QMessageBox& box) -> QAbstractButton* {
        title = box.windowTitle();
        text = box.text();
        hasIcon = !box.iconPixmap().isNull();
        return box.button(QMessageBox::Ok);
    };
    WinAbout("Kestrelix Pro", "Hot-folder print server");
    // Cleared so that no later test's box is answered by this hook.
    OnShowMessageBox = nullptr;
    EXPECT_EQ(title, "About Kestrelix Pro");
    EXPECT_EQ(text, "Kestrelix Pro\nHot-folder print server");
    EXPECT_TRUE(hasIcon);
}
