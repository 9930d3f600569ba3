// A queued TIFF job opened in the image preview by the main window's double click.
#include "forms/frmImgPreview.h"

#include "PreviewModal.h"
#include "components/services/PZListView.h"
#include "imaging/ImageScrollBox.h"
#include "server/ServerFixture.h"
#include "server/frmMain.h"

#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

// A fresh ServerWorld is built for each test, since gtest creates a new fixture object per test,
// so each test gets its own folders, settings and profiles.
class ImgPreviewCups : public test::CupsTest {
protected:
    std::unique_ptr<test::ServerWorld> World = std::make_unique<test::ServerWorld>();
};

TEST_F(ImgPreviewCups, AQueuedTiffOpensAtTheChosenZoom) {
    const std::string in = World->Folder("in");
    auto profile = test::ServerWorld::Profile("P", in);
    profile[sfTifPrinter] = "default";
    World->WriteSettings();
    World->WriteProfiles({profile});
    TfrmMain frm;
    frm.chkStopPrinting->setChecked(true);
    TfrmImgPreview preview;
    // The main window only raises OnPreview on a double click. Routing it here to PreviewJob is
    // what opens the preview, modally, with the queued job's type word and locked path.
    frm.OnPreview = [&](const std::string& type, const std::string& path) { preview.PreviewJob(type, path); };
    // The third zoom item is chosen before anything opens, so the checks inside the modal loop
    // show that the choice is applied to the image once it is loaded.
    preview.SetZoomItemIndex(2);

    std::filesystem::copy_file(test::FixturePath("imaging/fax-g4-fine.tif"), in + "/fax.tif");
    test::Settle(in + "/fax.tif");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
    frm.pzlCurrent->SetItemIndex(0);
    bool opened = false;
    // WhileModal only queues a zero-delay timer. It fires after pzlCurrentDblClick has entered the
    // preview's modal loop, so the checks run while the window is open, and then it closes the
    // window so the double click returns.
    WhileModal(
        preview,
        [&] {
            TImageScrollBox& view = *preview.ImageScrollBox;
            EXPECT_EQ(view.GetZoomMode(), zmFitHeight);
            // The fixture is 1728 pixels wide and 392 lines high, as the type-word test also
            // expects.
            EXPECT_EQ(view.GetGraphic().Width(), 1728);
            // Scaled to the height, not 392 lines.
            EXPECT_NEAR(view.GetDisplayedGraphic().Height(), view.height(), 2);
        },
        opened);
    frm.pzlCurrentDblClick();
    // opened was set inside the timer only if the window was visible and modal at that moment.
    EXPECT_TRUE(opened);
    // The job is still queued with its file locked.
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
    EXPECT_TRUE(std::filesystem::exists(in + "/fax_kx@lk_TIFF"));
}

} // namespace
} // namespace kx
