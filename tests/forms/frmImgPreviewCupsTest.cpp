// A queued TIFF job opened in the image preview by the main window's double click.
#include "forms/frmImgPreview.h"

#include "PreviewProbe.h"
#include "components/services/PZListView.h"
#include "server/ServerFixture.h"
#include "server/frmMain.h"

#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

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
    frm.OnPreview = [&](const std::string& type, const std::string& path) { preview.PreviewJob(type, path); };
    preview.SetZoomItemIndex(2);

    std::filesystem::copy_file(test::FixturePath("imaging/fax-g4-fine.tif"), in + "/fax.tif");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
    frm.pzlCurrent->SetItemIndex(0);
    bool opened = false;
    WhileModal(
        preview,
        [&] {
            const TPreviewProbe view = ProbePreview(preview);
            EXPECT_TRUE(view.FitHeight);
            EXPECT_EQ(view.ImageWidth, 1728);
            EXPECT_NEAR(view.DisplayedHeight, view.ViewHeight, 2); // scaled to the height, not 392 lines
        },
        opened);
    frm.pzlCurrentDblClick();
    EXPECT_TRUE(opened);
    // The job is still queued with its file locked.
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
    EXPECT_TRUE(std::filesystem::exists(in + "/fax_kx@lk_TIFF"));
}

} // namespace
} // namespace kx
