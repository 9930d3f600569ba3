// The rich-text preview window: a queued RTF or text job shown read-only as a page view that
// scrolls and zooms, other types refused, and a queued RTF opened by the main window's double
// click. KX_PREVIEW_SHOT=file.png keeps a picture of the window with a LibreOffice report.
#include "forms/frmRTFPreview.h"

#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace kx {
namespace {

// Runs the window's modal loop: whileOpen runs inside it, then the window closes.
void WhileModal(TfrmRTFPreview& form, const std::function<void()>& whileOpen, bool& opened) {
    opened = false;
    QTimer::singleShot(0, &form, [&form, whileOpen, &opened] {
        opened = form.isVisible() && form.isModal();
        QApplication::processEvents();
        whileOpen();
        form.done(QDialog::Accepted);
    });
}

// Pixels of the view that are clearly darker than paper: text.
int DarkPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                ++n;
    return n;
}

QImage Shot(QWidget* w) {
    QApplication::processEvents();
    return w->grab().toImage();
}

class RTFPreview : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            FOld = old;
        setenv("XDG_CONFIG_HOME", (Dir.Path() / "config").c_str(), 1);
    }
    void TearDown() override {
        if (FOld.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
    }
    // A queued job's locked file: no extension tells its type.
    std::string Locked(const std::string& fixture, const std::string& type) {
        const std::string path = Dir / ("job_kx@lk_" + type);
        std::filesystem::copy_file(test::FixturePath(fixture), path);
        return path;
    }

    test::TempDir Dir;
    std::string FOld;
};

TEST_F(RTFPreview, ShowsAnRtfJobReadOnlyAndScrollsAndZooms) {
    TfrmRTFPreview form;
    EXPECT_EQ(form.windowTitle().toStdString(), "RTF/TXT Preview");
    const std::string path = Locked("richtext/report-libreoffice.rtf", "RTF");
    bool opened = false;
    WhileModal(
        form,
        [&] {
            TRteRichText& e = *form.RteRichText;
            TRteEditWindow* w = e.Window();
            ASSERT_TRUE(w && w->isVisible());
            EXPECT_EQ(e.TextLoadFormat(), "AUTO");
            EXPECT_EQ(e.Zooming(), 100);
            EXPECT_EQ(e.AutoZoom(), rteAutoZoomOff);
            EXPECT_EQ(e.GetHeader()->DefaultLeftMargin, 1880);
            const std::u32string text = e.GetTextBuf();
            EXPECT_EQ(text.find(U"\\rtf"), std::u32string::npos) << "read as RTF, not as its source";
            EXPECT_GT(text.size(), 100u);

            const QImage first = Shot(w->viewport());
            EXPECT_GT(DarkPixels(first), 500) << "the report's text is painted";
            if (const char* shot = std::getenv("KX_PREVIEW_SHOT")) {
                // On a real display server the screen itself, else the window as it paints.
                const QPixmap picture =
                    QGuiApplication::platformName() == "xcb" ? form.screen()->grabWindow(0) : form.grab();
                picture.save(QString::fromLocal8Bit(shot));
            }

            // Read-only: a change is refused and leaves the text.
            e.SetSelTextBuf("typed");
            EXPECT_EQ(e.GetTextBuf(), text);

            // Scrolling: the bar's page step and the wheel move the view down, the top code back.
            ASSERT_TRUE(w->BarVisible(true)) << "the report is taller than the window";
            const int top = e.Memo()->ScrollY;
            e.WMVScroll(SB_PAGEDOWN, 0);
            EXPECT_GT(e.Memo()->ScrollY, top);
            EXPECT_EQ(w->verticalScrollBar()->value(), e.VScrollPos());
            const int afterPage = e.Memo()->ScrollY;
            QWheelEvent wheel(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w->viewport(), &wheel);
            EXPECT_GT(e.Memo()->ScrollY, afterPage) << "two notches down";
            e.WMVScroll(SB_TOP, 0);
            EXPECT_EQ(e.Memo()->ScrollY, 0);
            const QImage back = Shot(w->viewport());
            EXPECT_EQ(back, first) << "scrolling back shows the same picture";

            // Zoom: twice the size makes the same text wider on the screen.
            const int textAt100 = e.Memo()->TextWidth;
            e.SetZooming(200);
            EXPECT_EQ(e.Zooming(), 200);
            EXPECT_GT(e.Memo()->TextWidth, textAt100 * 3 / 2);
            EXPECT_NE(Shot(w->viewport()), first);
        },
        opened);
    EXPECT_TRUE(form.PreviewJob("RTF", path));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(std::filesystem::exists(path)) << "the locked file stays";
}

TEST_F(RTFPreview, ShowsTextJobsAndRefusesOtherTypes) {
    TfrmRTFPreview form;
    const std::string path = Locked("richtext/charsets.txt", "TXT");
    bool opened = false;
    WhileModal(
        form, [&] { EXPECT_FALSE(form.RteRichText->GetTextBuf().empty()); }, opened);
    EXPECT_TRUE(form.PreviewJob("TXT", path));
    EXPECT_TRUE(opened);

    for (const char* type : {"TIFF", "HTML", "PDF", "DOC"}) {
        opened = false;
        EXPECT_FALSE(form.PreviewJob(type, path)) << type;
        EXPECT_FALSE(form.isVisible());
    }
}

} // namespace
} // namespace kx
