// The editor control's events on the engine's side and its finders: events the engine raises reach
// the control's handlers with the control as sender, the page-measure event gets the same measures
// on both of its roads, text flowing out of an edit box goes to the handler and stays without one,
// and the finders work on the control's text and are freed only when the control made them.
#include "../print/PrintTestSupport.h"
#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using test::TImageWrapper;

// Clear must report exactly one undo-kind change, to rteutNone, and two status strings, the file
// name and the path, both empty. LoadFromFile then reports the full file name and its folder,
// ending in "/".
TEST(RteEditEvents, EngineEventsReachTheHandlersWithTheControlAsSender) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("letter.txt").toStdString();
    // The temporary stream is closed at the end of this statement, so the file holds its text
    // before it is loaded.
    std::ofstream(file) << "dear reader";
    TRteRichText e;
    std::vector<TRteUndoKind> kinds;
    std::vector<std::string> status;
    e.SetOnUNDOKindChanged([&](TComponent* sender, TRteUndoKind kind) {
        EXPECT_EQ(sender, &e);
        kinds.push_back(kind);
    });
    e.SetOnSetStatusString(
        [&](TComponent* sender, TRteStatusItemCont item, const std::string& text, const std::string&) {
            EXPECT_EQ(sender, &e);
            // Only the file-name and path items are kept, so other status items raised during
            // Clear or loading do not change the counts checked below.
            if (item == stFileName || item == stPathName)
                status.push_back(text);
        });
    e.Clear();
    EXPECT_EQ(kinds, std::vector<TRteUndoKind>{rteutNone}) << "the cleared engine has nothing to undo";
    EXPECT_EQ(status, (std::vector<std::string>{"", ""}));

    status.clear();
    e.LoadFromFile(file);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], file);
    EXPECT_EQ(status[1], dir.path().toStdString() + "/");
}

// The first load must not call the handler. After SetBackgroundLoadFromFile(true), the same page
// asks once for the src as written, and the returned picture becomes the engine's background
// bitmap.
TEST(RteEditEvents, AnHtmlPagesBackgroundPictureIsAskedOfTheControlsHandler) {
    TRteRichText e;
    std::vector<std::string> asked;
    e.SetOnHTMLBitmapRequest(
        [&](TComponent* sender, const std::string& src, std::unique_ptr<TGraphic>& bitmap) {
            EXPECT_EQ(sender, &e);
            asked.push_back(src);
            auto picture = std::make_unique<TBitmap>();
            picture->SetSize(2, 2);
            // The handler hands over the picture through the unique_ptr reference; the 2 x 2 size
            // is what lets the later Empty() check fail if the picture was dropped.
            bitmap = std::move(picture);
        });
    e.SetLoadFormat("HTML");
    const std::string page = "<html><body background=\"paper.bmp\">text</body></html>";
    e.SetAsString(page);
    EXPECT_TRUE(asked.empty()) << "backgrounds are taken only when the control asks for them";

    e.SetBackgroundLoadFromFile(true);
    e.SetAsString(page);
    EXPECT_EQ(asked, std::vector<std::string>{"paper.bmp"});
    EXPECT_EQ(e.BackgroundPath(), "paper.bmp");
    ASSERT_NE(e.Memo()->BackgroundBitmap, nullptr);
    EXPECT_FALSE(e.Memo()->BackgroundBitmap->Empty());
}

TEST(RteEditEvents, PageMeasuresArriveInTheirOrderOnBothRoads) {
    TImageWrapper printer;
    // The global printer wrapper is swapped for one that draws into an image, so Print needs no
    // printer; the old one is put back at the end.
    TRtePrinterWrapper* saved = RteTPrinterWrapper;
    RteTPrinterWrapper = &printer;
    TRteRichText e;
    e.SetLoadFormat("ANSI");
    e.SetAsString("one\r\ntwo\r\n");
    TTextHeader& h = *e.GetHeader();
    h.SetTopMargin(1000);
    h.SetBottomMargin(2000);
    int calls = 0;
    // On every call, from either road, the handler must get the header's layout height and the
    // 1000 and 2000 margins set above.
    e.SetOnMeasurePage([&](TComponent* sender, int, int& height, int& top, int& bottom) {
        ++calls;
        EXPECT_EQ(sender, &e);
        EXPECT_EQ(height, h.LayoutHeight);
        EXPECT_EQ(top, 1000);
        EXPECT_EQ(bottom, 2000);
    });

    e.Print(); // pages laid out for the printer
    // The calls from Print are counted here, so the canvas road below must add calls of its own.
    const int layoutCalls = calls;
    EXPECT_GT(layoutCalls, 0);

    e.SetScreenResMode(rm1440); // a page drawn onto a canvas
    QImage image(400, 500, QImage::Format_RGB32);
    TCanvas canvas(&image, 96, 96);
    e.PrintPageOnCanvas(&canvas, TRect{0, 0, 400, 500}, 0, TRtePrintPageMode{});
    canvas.Release();
    EXPECT_GT(calls, layoutCalls);
    RteTPrinterWrapper = saved;
}

// A shown box 300 pixels wide and 60 high holding more lines than fit.
struct TBox {
    QWidget Parent;
    TRteRichText E;
    TBox() {
        Parent.resize(320, 100);
        E.SetParentWidget(&Parent);
        E.SetBounds(0, 0, 300, 60);
        E.SetLoadFormat("ANSI");
        Parent.show();
        E.HandleNeeded();
        QApplication::processEvents();
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        E.SetAsString(text);
    }
    int Paragraphs() {
        int n = 0;
        for (TParagraph* p = E.GetFirstPar(); p; p = p->Next)
            ++n;
        return n;
    }
};

// rteemCheckTextFlow is switched on after the text is in. Without a handler the paragraph count
// stays. With one, paragraphs leave the box, and the stream holds the last line but not the first.
TEST(RteEditEvents, TextFlowsOutOfAFullBoxOnlyToAHandler) {
    TBox without;
    const int all = without.Paragraphs();
    without.E.SetEditBoxModes({rteemCheckTextFlow});
    EXPECT_EQ(without.Paragraphs(), all) << "nobody takes the text: it stays";

    TBox with;
    std::string flowed;
    with.E.SetOnEditBoxTextFlowsOut([&](TComponent* sender, TMemoryStream& stream) {
        EXPECT_EQ(sender, &with.E);
        // The stream's bytes are copied while the handler runs.
        flowed.assign(static_cast<const char*>(stream.Memory()), std::size_t(stream.GetSize()));
    });
    with.E.SetEditBoxModes({rteemCheckTextFlow});
    EXPECT_LT(with.Paragraphs(), all);
    EXPECT_NE(flowed.find("line 9"), std::string::npos);
    EXPECT_EQ(flowed.find("line 0"), std::string::npos);
}

// A finder that tells when it is freed.
class TWatchedFinder : public TRteTextFinder {
public:
    // Only a reference to the caller's flag is kept, so the flag must outlive the finder.
    explicit TWatchedFinder(bool& gone) : Gone(gone) {}
    ~TWatchedFinder() override { Gone = true; }
    bool& Gone;
};

// "gamma" is found at 11: "alpha beta" has 10 characters and the paragraph end counts one. The
// control's own finder is owned until SetFinder hands it an outside one.
TEST(RteEditEvents, FindersSearchTheControlsTextAndOutsideOnesOutliveIt) {
    bool gone = false;
    TWatchedFinder outside(gone);
    {
        TRteRichText e;
        e.SetLoadFormat("ANSI");
        e.SetAsString("alpha beta\r\ngamma beta\r\n");
        TRteTextFinder& f = *e.EditFinder();
        f.ToStart();
        ASSERT_TRUE(f.Next(U"gamma"));
        EXPECT_EQ(f.GetFoundPos(), 11);

        ASSERT_NE(e.Finder(), nullptr);
        EXPECT_TRUE(e.OwnsFinder());
        e.SetFinder(&outside);
        EXPECT_FALSE(e.OwnsFinder());
        EXPECT_EQ(e.Finder(), &outside);
    }
    // outside is declared before the block, so it outlives the control and its flag can be read
    // here.
    EXPECT_FALSE(gone) << "a finder given to the control is never freed by it";
}

} // namespace
} // namespace kx
