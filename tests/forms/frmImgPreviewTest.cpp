// The image preview window: its zoom items, the pictures of queued jobs by type, the zoom that
// stays from one preview to the next, and a queued TIFF opened by a double click on its row.
#include "forms/frmImgPreview.h"

#include "PreviewModal.h"
#include "imaging/DibGraphic.h"
#include "imaging/ImageScrollBox.h"
#include "platform/core/Exception.h"
#include "platform/core/Registry.h"
#include "support/TestSupport.h"

#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace kx {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// A small SFF fax file: one page of 64 pixels by 8 blank lines.
std::string BlankSffPage() {
    // Writes the low 16 bits as two bytes, low byte first. For example, le16(300) gives 0x2C and
    // then 0x01.
    auto le16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    std::string file = "Sfff";
    // The length is passed explicitly because these literals hold NUL bytes, which would otherwise
    // end the string early.
    file += std::string("\x01\x00", 2) + le16(0) + le16(1) + le16(20) + std::string(8, '\0');
    file += std::string("\xFE\x10\x01\x00\x00\x00", 6) + le16(64) + le16(8) + std::string(8, '\0');
    file += char(216 + 8); // eight blank lines
    file += std::string("\xFE\x00", 2);
    return file;
}

// SetUp points XDG_CONFIG_HOME into the test's temporary folder. TearDown puts back the earlier
// value, or removes the variable when it was unset. An earlier empty value also ends up removed.
class ImgPreview : public testing::Test {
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
    std::string File(const std::string& name) const { return Dir / name; }

    test::TempDir Dir;
    std::string FOld;
};

TEST_F(ImgPreview, ZoomItemsGiveTheirZoomModes) {
    TfrmImgPreview form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Image Preview");
    EXPECT_EQ(form.grpZoom->title().toStdString(), "Zoom");
    // The window opens on item 4, "Original", with antialiasing and centring on.
    EXPECT_EQ(form.ZoomItemIndex(), 4);
    EXPECT_EQ(form.ImageScrollBox->GetZoomMode(), zmOriginalSize);
    EXPECT_TRUE(form.ImageScrollBox->GetAntiAliased());
    EXPECT_TRUE(form.ImageScrollBox->GetCentered());
    struct Item {
        const char* text;
        TZoomMode mode;
    };
    const Item items[] = {{"To page", zmFitToPage},
                          {"Fit width", zmFitWidth},
                          {"Fit height", zmFitHeight},
                          {"Full page", zmFullPage},
                          {"Original", zmOriginalSize}};
    // The loop clicks each of the five items twice. The second click on the already checked item
    // must leave the zoom mode as it is, not clear or change it.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(form.ZoomItem(i), nullptr);
        EXPECT_EQ(form.ZoomItem(i)->text().toStdString(), items[i].text);
        form.ZoomItem(i)->click();
        EXPECT_EQ(form.ZoomItemIndex(), i);
        EXPECT_EQ(form.ImageScrollBox->GetZoomMode(), items[i].mode) << items[i].text;
        form.ZoomItem(i)->click(); // the same item again
        EXPECT_EQ(form.ImageScrollBox->GetZoomMode(), items[i].mode) << items[i].text;
    }
}

TEST_F(ImgPreview, JobImagesAreReadByTheirTypeWord) {
    QImage bmp(20, 10, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    // Job files carry no extension. The type word is passed to LoadJobImage on its own, and the
    // file names only mirror the locked-name pattern.
    ASSERT_TRUE(bmp.save(QString::fromStdString(File("a_kx@lk_BMP")), "BMP"));
    // A 1 x 1 GIF.
    WriteFileBytes(File("a_kx@lk_GIF"),
                   std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                               "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                               35));
    // The SFF bytes are stored under the TIFF type word and still load at 64 by 8, so the TIFF
    // type also accepts SFF files.
    WriteFileBytes(File("f_kx@lk_TIFF"), BlankSffPage());
    std::filesystem::copy_file(test::FixturePath("imaging/fax-g4-fine.tif"), File("a_kx@lk_TIFF"));
    std::filesystem::copy_file(test::FixturePath("imaging/pal8.png"), File("a_kx@lk_PNG"));
    std::filesystem::copy_file(test::FixturePath("imaging/colour.jpg"), File("a_kx@lk_JPG"));
    struct Case {
        const char* type;
        const char* file;
        int width, height;
    };
    // Each case gives the type word, the file, and the width and height the loaded image must
    // have.
    for (const Case& c : {Case{"TIFF", "a_kx@lk_TIFF", 1728, 392}, Case{"TIFF", "f_kx@lk_TIFF", 64, 8},
                          Case{"BMP", "a_kx@lk_BMP", 20, 10}, Case{"JPG", "a_kx@lk_JPG", 64, 48},
                          Case{"PNG", "a_kx@lk_PNG", 48, 32}, Case{"GIF", "a_kx@lk_GIF", 1, 1}}) {
        // LoadJobImage returns ownership. A null result means the type has no picture.
        std::unique_ptr<TDibGraphic> image = LoadJobImage(c.type, File(c.file));
        ASSERT_NE(image, nullptr) << c.file;
        EXPECT_EQ(image->Width(), c.width) << c.file;
        EXPECT_EQ(image->Height(), c.height) << c.file;
    }
    // Types without a picture give none, whatever the file holds.
    for (const char* type : {"RTF", "TXT", "WMF", "HTML", "PDF", "DOC"})
        EXPECT_EQ(LoadJobImage(type, File("a_kx@lk_PNG")), nullptr) << type;
    // A damaged or missing file raises; the file stays where it was.
    WriteFileBytes(File("b_kx@lk_TIFF"), "II*\0garbage");
    EXPECT_THROW(LoadJobImage("TIFF", File("b_kx@lk_TIFF")), Exception);
    // A TIFF file read under the PNG type raises, which shows that the type word picks the decoder
    // and the file's content does not.
    EXPECT_THROW(LoadJobImage("PNG", File("a_kx@lk_TIFF")), Exception);
    EXPECT_THROW(LoadJobImage("JPG", File("missing")), Exception);
    EXPECT_TRUE(std::filesystem::exists(File("b_kx@lk_TIFF")));
}

// The first preview picks Fit width, and the second preview of the same window must open with it.
TEST_F(ImgPreview, TheChosenZoomStaysForTheNextPreview) {
    std::filesystem::copy_file(test::FixturePath("imaging/pal8.png"), File("a_kx@lk_PNG"));
    TfrmImgPreview form;
    bool opened = false;
    // WhileModal has to come before PreviewJob, because PreviewJob blocks in the modal loop until
    // the queued checks close the window.
    WhileModal(
        form,
        [&] {
            EXPECT_EQ(form.ImageScrollBox->GetGraphic().Width(), 48);
            // Clicking item 1 inside the open window is what must carry over to the next preview.
            form.ZoomItem(1)->click();
        },
        opened);
    EXPECT_TRUE(form.PreviewJob("PNG", File("a_kx@lk_PNG")));
    EXPECT_TRUE(opened);
    // After the preview returns, the view holds no graphic.
    EXPECT_TRUE(form.ImageScrollBox->GetGraphic().IsEmpty()); // freed after the preview

    WhileModal(
        form,
        [&] {
            EXPECT_EQ(form.ZoomItemIndex(), 1);
            EXPECT_EQ(form.ImageScrollBox->GetZoomMode(), zmFitWidth);
            // In fit-width mode the displayed picture is scaled to exactly the view's width.
            EXPECT_EQ(form.ImageScrollBox->GetDisplayedGraphic().Width(), form.ImageScrollBox->width());
        },
        opened);
    EXPECT_TRUE(form.PreviewJob("PNG", File("a_kx@lk_PNG")));
    EXPECT_TRUE(opened);

    // A type without a picture opens nothing.
    opened = false;
    // No timer is queued for this call. PreviewJob returns false without entering a modal loop, so
    // opened stays false.
    EXPECT_FALSE(form.PreviewJob("TXT", File("a_kx@lk_PNG")));
    EXPECT_FALSE(opened);

    // The window's placement is kept in the registry store.
    TRegistry reg;
    // The key is read-only. NormPos must exist after the previews above have closed the window.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Kestrelix\\TfrmImgPreview"));
    EXPECT_TRUE(reg.ValueExists("NormPos"));
}

} // namespace
} // namespace kx
