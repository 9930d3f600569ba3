// Printing pages with tables: an invoice and a newsletter in the style of HTML mail (fixtures),
// and the Debian Reference's pages where they are installed, are drawn page after page the way
// the print loop does (each page starts where the last one ended); no table row short enough to
// move is cut by a page end.
#include "LayoutSupport.h"
#include "TableSupport.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

constexpr int PageWidth = 600;
constexpr int PageHeight = 500;

// Draws every page; returns where each page ended.
std::vector<int> PrintPages(TLaidOutDocument& doc) {
    std::vector<int> bottoms;
    doc.Root.Printing = true;
    int top = 0;
    while (top < doc.Height) {
        doc.Root.YOff = top;
        doc.Root.PageBottom = top + PageHeight;
        doc.Root.FirstPageItem = true;
        doc.Image.fill(Qt::white);
        doc.Root.Draw(doc.Canvas, TRect{0, 0, PageWidth, PageHeight}, PageWidth, 0, 0, 0, 0);
        doc.Canvas.Release();
        const int bottom = doc.Root.PageBottom;
        EXPECT_GT(bottom, top) << "a page that prints nothing";
        if (bottom <= top)
            break;
        bottoms.push_back(bottom);
        top = bottom;
    }
    return bottoms;
}

struct TRowBand {
    int Top, Bottom, Spacing, SpanHeight;
};

std::vector<TRowBand> RowBands(const TSectionList& root) {
    std::vector<TRowBand> out;
    for (TTableBlock* tb : TableBlocks(root)) {
        const ThtmlTable& t = *tb->Table;
        int y = t.YDraw;
        for (int i = 0; i < t.Rows.Count(); ++i) {
            const TCellList& row = *t.Rows[i];
            out.push_back({y, y + row.RowHeight, std::max(0, t.CellSpacing), row.RowSpanHeight});
            y += row.RowHeight;
        }
    }
    return out;
}

// Lays the page out, prints it, and checks that no page ends inside a row of at most a third of
// a page (such a row either fits above the page end or starts in the page's lowest third, where
// it moves to the next page). Returns the number of pages.
int PrintWithoutCutRows(const std::string& html, const std::string& name) {
    TLaidOutDocument doc;
    doc.Layout(html, PageWidth);
    const std::vector<int> bottoms = PrintPages(doc);
    int rows = 0;
    for (const TRowBand& r : RowBands(doc.Root)) {
        if (r.SpanHeight > PageHeight / 3)
            continue;
        ++rows;
        for (std::size_t p = 0; p + 1 < bottoms.size(); ++p)
            EXPECT_FALSE(bottoms[p] > r.Top + r.Spacing && bottoms[p] < r.Bottom)
                << name << ": page " << p + 1 << " ends at " << bottoms[p] << " inside the row " << r.Top
                << ".." << r.Bottom;
    }
    EXPECT_GT(rows, 0) << name;
    return static_cast<int>(bottoms.size());
}

TEST(TablePrint, MailTablesPrintWithoutCutRows) {
    for (const char* name : {"invoice.html", "newsletter.html"}) {
        const std::string html = ReadFileBytes(FixturePath(std::string("html/tables/") + name));
        ASSERT_FALSE(html.empty()) << name;
        EXPECT_GE(PrintWithoutCutRows(html, name), 3) << name; // several pages
    }
}

TEST(TablePrint, DocumentationPagesPrintWithoutCutRows) {
    const fs::path dir = "/usr/share/debian-reference";
    std::error_code ec;
    int pages = 0;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string file = e.path().filename().string();
        if (file.find(".en.html") == std::string::npos)
            continue;
        const std::string html = ReadFileBytes(e.path());
        if (html.find("<table") == std::string::npos)
            continue;
        PrintWithoutCutRows(html, file);
        ++pages;
    }
    if (pages == 0)
        GTEST_SKIP() << "the Debian Reference is not installed";
}

} // namespace
} // namespace kx::test
