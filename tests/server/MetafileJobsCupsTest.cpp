// Metafiles printed by the server as WMF jobs on a private PDF printer of the test scheduler: blends
// with per-pixel alpha whose DIB has a core header (one such file once ended the server, and again at
// every start) print their pictures, and the files after them print too; metafiles cut short are kept
// with a line and make no job.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/graphics/MetafileRecords.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::DropFile;
using test::ServerWorld;

class MetafileJobsCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-wmf");

    // Prints the metafiles of the folder (EMFs too, by the pattern "*.?mf") as WMF jobs.
    void PrintMetafiles(const std::string& in) {
        auto profile = ServerWorld::Profile("P", in);
        profile[sfWmfPrinter] = Out->Name();
        profile[sfWmfPattern] = "*.?mf";
        for (int f : {sfWmfUsePaperSize, sfWmfPaperWidth, sfWmfPaperHeight})
            profile[f] = SettingsFieldDefault(f).value();
        test::CollectAndPrint(*World, {profile});
    }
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
    PrintMetafiles(in);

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

// A metafile cut short holds part of its picture, which would print as a blank or half page that
// nothing marks: each is kept with one line that says so, and makes no job at the scheduler. The
// blend of 1,004 bytes cut every 50 bytes (its header says 1,004; the cut at 1,000 ends inside its end
// record), a placeable WMF cut inside its records, plain WMFs cut before and after their window is
// set (the first once said "The picture has no pixels: 0 x 0."), the blend with a record size that
// is not a multiple of four and the drawing with a record of two words (each once a blank page,
// moved as printed). Those that lack only their end record, or nothing, print.
TEST_F(MetafileJobsCups, MetafilesCutShortAreKeptWithALineAndMakeNoJob) {
    const std::string in = World->Folder("in");
    const std::string blend =
        test::ReadFileBytes(test::FixturePath("metafile/alphablend-coreheader-16x16.emf"));
    const std::string wmf = test::ReadFileBytes(test::FixturePath("metafile/drawing.wmf"));
    std::vector<std::string> cut;
    for (std::size_t at = 50; at < blend.size(); at += 50) {
        cut.push_back("blend-" + std::to_string(at));
        DropFile(in + "/" + cut.back() + ".emf", blend.substr(0, at));
    }
    cut.push_back("drawing-9000");
    DropFile(in + "/drawing-9000.wmf", wmf.substr(0, 9000));
    for (const std::size_t at : {std::size_t(30), wmf.size() / 2}) {
        cut.push_back("plain-" + std::to_string(at));
        DropFile(in + "/" + cut.back() + ".wmf", wmf.substr(22, at));
    }
    // Its blend's size not a multiple of four: the picture would stop before it.
    cut.push_back("damaged-blend");
    DropFile(in + "/damaged-blend.emf", blend.substr(0, 92) + '\x7E' + blend.substr(93));
    // A record of the drawing (its window origin) of two words, less than its size and function.
    cut.push_back("damaged-drawing");
    DropFile(in + "/damaged-drawing.wmf", wmf.substr(0, 10816) + '\x02' + wmf.substr(10817));
    DropFile(in + "/whole-blend.emf", blend);
    DropFile(in + "/no-end-blend.emf", blend.substr(0, blend.size() - 20));
    DropFile(in + "/no-end-drawing.wmf", wmf.substr(0, wmf.size() - 6));
    PrintMetafiles(in);

    for (const char* title : {"whole-blend.WMF", "no-end-blend.WMF", "no-end-drawing.WMF"})
        EXPECT_FALSE(test::JobOutput(*Out, title).empty()) << title << " did not print\n"
                                                           << World->ErrorLog();
    const std::string log = World->ErrorLog();
    std::vector<std::string> kept;
    for (const std::string& name : cut) {
        kept.push_back(name + "_kx@lk_WMF");
        EXPECT_TRUE(test::JobsByTitle(Out->Name(), name + ".WMF").empty()) << name;
        const std::string subject = " (" + in + "/" + kept.back() + ")\r\n";
        const std::size_t line = log.find(subject);
        ASSERT_NE(line, std::string::npos) << name << "\n" << log;
        EXPECT_EQ(log.find(subject, line + 1), std::string::npos) << name << ": one line\n" << log;
        const std::size_t begins = log.rfind('\n', line) + 1;
        EXPECT_NE(log.substr(begins, line - begins).find("The metafile is cut short or damaged: "),
                  std::string::npos)
            << log.substr(begins, line + subject.size() - begins);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::FilesIn(in), kept);
}

} // namespace
} // namespace kx
