// Metafiles printed by the server as WMF jobs on a private PDF printer of the test scheduler: blends
// with per-pixel alpha whose DIB has a core header (one such file once ended the server, and again at
// every start) print their pictures, and the files after them print too.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/graphics/MetafileRecords.h"

#include <QImage>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::DropFile;
using test::ServerWorld;

class MetafileJobsCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-wmf");
};

TEST_F(MetafileJobsCups, BlendsOfCoreHeaderDibsPrintAndSoDoTheFilesAfterThem) {
    const std::string in = World->Folder("in");
    const std::string blends[] = {"alphablend-coreheader-8x2.emf", "alphablend-coreheader-16x16.emf",
                                  "alphablend-coreheader-1024.emf"};
    for (const std::string& name : blends)
        DropFile(in + "/" + name, test::ReadFileBytes(test::FixturePath("metafile/" + name)));
    // 4,096 x 4,096 pixels of 1 bit: 2 MB that were read as 64 MB.
    DropFile(in + "/board-4096.emf", test::AlphaBlendCoreBoardEmf(4096));
    DropFile(in + "/zz-drawing.wmf", test::ReadFileBytes(test::FixturePath("metafile/drawing.wmf")));
    auto profile = ServerWorld::Profile("P", in);
    profile[sfWmfPrinter] = Out->Name();
    profile[sfWmfPattern] = "*.?mf";
    for (int f : {sfWmfUsePaperSize, sfWmfPaperWidth, sfWmfPaperHeight})
        profile[f] = SettingsFieldDefault(f).value();
    test::CollectAndPrint(*World, {profile});

    for (const char* title : {"alphablend-coreheader-8x2.WMF", "alphablend-coreheader-16x16.WMF",
                              "alphablend-coreheader-1024.WMF", "board-4096.WMF", "zz-drawing.WMF"})
        EXPECT_FALSE(test::JobOutput(*Out, title).empty()) << title << " did not print\n"
                                                           << World->ErrorLog();
    EXPECT_EQ(test::FilesIn(in), std::vector<std::string>{});
    EXPECT_EQ(World->ErrorLog(), "");

    // The board's picture: four by four squares, dark red where column and row add up to an even
    // number, black elsewhere.
    // The board as poppler renders its page: four by four squares, dark red where column and row add
    // up to an even number, black elsewhere.
    const std::vector<QRgb> board = test::PictureCells(test::JobOutput(*Out, "board-4096.WMF"), 4, 4);
    ASSERT_EQ(board.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const QRgb c = board[std::size_t(i)];
        const int red = (i % 4 + i / 4) % 2 ? 0 : 32;
        EXPECT_LE(std::abs(qRed(c) - red) + qGreen(c) + qBlue(c), 12)
            << i % 4 << ", " << i / 4 << ": " << std::hex << c;
    }
}

} // namespace
} // namespace kx
