// A queued RTF job opened in the rich-text preview by the main window's double click.
#include "forms/frmImgPreview.h"
#include "forms/frmRTFPreview.h"

#include "components/services/PZListView.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "server/ServerFixture.h"
#include "server/frmMain.h"

#include <QCheckBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

class RTFPreviewCups : public test::CupsTest {
protected:
    std::unique_ptr<test::ServerWorld> World = std::make_unique<test::ServerWorld>();
};

TEST_F(RTFPreviewCups, AQueuedRtfOpensReadOnlyOnADoubleClick) {
    const std::string in = World->Folder("in");
    auto profile = test::ServerWorld::Profile("P", in);
    profile[sfRtfPrinter] = "default";
    World->WriteSettings();
    World->WriteProfiles({profile});
    TfrmMain frm;
    frm.chkStopPrinting->setChecked(true);
    TfrmImgPreview images;
    TfrmRTFPreview texts;
    // As the program wires them: a type without a picture goes on to the rich-text preview.
    frm.OnPreview = [&](const std::string& type, const std::string& path) {
        if (!images.PreviewJob(type, path))
            texts.PreviewJob(type, path);
    };

    std::filesystem::copy_file(test::FixturePath("richtext/report-libreoffice.rtf"), in + "/report.rtf");
    test::Settle(in + "/report.rtf");
    frm.CollectJobs(false);
    ASSERT_EQ(frm.pzlCurrent->Items().Count(), 1);
    frm.pzlCurrent->SetItemIndex(0);
    bool opened = false;
    std::u32string shown;
    QTimer::singleShot(0, &texts, [&] {
        opened = texts.isVisible() && texts.isModal();
        shown = texts.RteRichText->GetTextBuf();
        texts.done(QDialog::Accepted);
    });
    frm.pzlCurrentDblClick();
    EXPECT_TRUE(opened);
    EXPECT_NE(shown.find(U"Quarterly report"), std::u32string::npos);
    EXPECT_TRUE(texts.RteRichText->ReadOnly());
    // The job is still queued with its file locked.
    EXPECT_EQ(frm.pzlCurrent->Items().Count(), 1);
    EXPECT_TRUE(std::filesystem::exists(in + "/report_kx@lk_RTF"));
}

} // namespace
} // namespace kx
