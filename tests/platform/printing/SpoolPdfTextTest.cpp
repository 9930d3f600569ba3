// The text of a spool file made compact: the pages look the same to the pixel and read the same
// text, every line of glyphs becomes one string, a font of up to 256 glyphs becomes a simple
// TrueType font that keeps its text (ToUnicode), and a font of more glyphs stays a CID font. Coded
// images and the rest of the file are read and written back unchanged.
#include "platform/core/AllocationBudget.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/SpoolPdf_p.h"
#include "platform/printing/SpoolTextRuns.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

namespace kx {
namespace {

using kx::test::RunTool;

constexpr int Dpi = 600;

class SpoolPdfText : public ::testing::Test {
protected:
    kx::test::TempDir Dir;
    std::string Original = Dir / "original.pdf";
    std::string Compact = Dir / "compact.pdf";

    using TDraw = std::function<void(TCanvas&, QPdfWriter&)>;
    static void Draw(const std::string& path, const TDraw& draw, TSpoolTextRuns* runs = nullptr) {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setResolution(Dpi);
        writer.setPageSize(QPageSize(QSizeF(8, 4), QPageSize::Inch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        TCanvas canvas(&writer);
        canvas.RecordTextRuns(runs);
        draw(canvas, writer);
        canvas.Release();
    }
    // Two pages of text as the printer writes them, and the same file compacted.
    void Write(const TDraw& draw) {
        Draw(Original, draw);
        kx::test::WriteFileBytes(Compact, kx::test::ReadFileBytes(Original));
        TSpoolPdf pdf;
        ASSERT_TRUE(pdf.Read(Compact));
        OriginalShows = Shows(pdf);
        Changed = CompactText(pdf) == TTextCompaction::Changed;
        CompactShows = Shows(pdf);
        for (const long long number : pdf.Numbers())
            if (const auto cmap = pdf.DecodedStream(number);
                cmap && cmap->find("begincmap") != std::string::npos)
                TextMaps.push_back(*cmap);
        ASSERT_TRUE(pdf.Write(Compact));
    }
    // The compacted file's ToUnicode maps.
    std::vector<std::string> TextMaps;
    // The same drawn as the printer draws it, its runs recorded and put back by the compaction.
    std::string Recorded = Dir / "recorded.pdf";
    int MarkedShows = 0, RecordedShows = 0;
    TTextCompaction RecordedOutcome = TTextCompaction::Unchanged;
    // drawLimit: an allocation limit while drawing.
    void WriteRecorded(const TDraw& draw, std::uint64_t drawLimit = 0) {
        TSpoolTextRuns runs;
        {
            std::optional<TAllocationLimitScope> limit;
            if (drawLimit != 0)
                limit.emplace(drawLimit);
            Draw(Recorded, draw, &runs);
        }
        TSpoolPdf pdf;
        ASSERT_TRUE(pdf.Read(Recorded));
        MarkedShows = Shows(pdf);
        RecordedOutcome = CompactText(pdf, &runs);
        RecordedShows = Shows(pdf);
        ASSERT_TRUE(pdf.Write(Recorded));
    }
    static QImage Render(const std::string& pdf, int page, const std::string& prefix) {
        const auto r = RunTool("pdftoppm", {"-r", "150", "-gray", "-singlefile", "-png", "-f",
                                            std::to_string(page), "-l", std::to_string(page), pdf, prefix});
        EXPECT_EQ(r.ExitCode, 0);
        return QImage(QString::fromStdString(prefix + ".png"));
    }
    // Pixels of a page that differ between the two files by more than an eighth of the grey scale
    // from every pixel around them in the other file (the renderer may round a glyph's place to
    // its pixels the other way).
    int DifferingPixels(int page) { return DifferingPixels(page, Original, Compact); }
    int DifferingPixels(int page, const std::string& first, const std::string& second) {
        const QImage a = Render(first, page, Dir / "a"), b = Render(second, page, Dir / "b");
        if (a.isNull() || a.size() != b.size())
            return -1;
        auto near = [](const QImage& image, const QImage& other, int x, int y) {
            const int grey = qGray(image.pixel(x, y));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (other.valid(x + dx, y + dy) &&
                        std::abs(qGray(other.pixel(x + dx, y + dy)) - grey) <= 32)
                        return true;
            return false;
        };
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += !near(a, b, x, y) || !near(b, a, x, y);
        return differing;
    }
    // Each word's text and left edge (its height follows the size, which may differ by a thousandth).
    static std::vector<std::pair<std::string, double>> Words(const std::string& pdf) {
        const std::string xml = RunTool("pdftotext", {"-bbox", pdf, "-"}).Output;
        std::vector<std::pair<std::string, double>> found;
        for (size_t at = 0; (at = xml.find("<word xMin=\"", at)) != std::string::npos;) {
            at += 12;
            const double x = std::stod(xml.substr(at, 20));
            const size_t text = xml.find('>', at) + 1;
            found.emplace_back(xml.substr(text, xml.find('<', text) - text), x);
        }
        return found;
    }
    static inline const QString Pangram =
        QStringLiteral("The quick brown fox jumps over the lazy dog: 0123456789 (%).");
    // More than 256 different glyphs: Latin and Greek letters, and Cyrillic ones when asked.
    static QString ManyLetters(bool cyrillic) {
        QString many;
        for (char16_t c = 0x100; c < 0x24F; ++c)
            many += QChar(c);
        for (char16_t c = 0x391; c < 0x3CA; ++c)
            many += QChar(c);
        for (char16_t c = 0x410; cyrillic && c < 0x450; ++c)
            many += QChar(c);
        return many;
    }
    int OriginalShows = 0, CompactShows = 0;
    bool Changed = false;
    // Text-showing operators in the file's page contents.
    static int Shows(const TSpoolPdf& pdf) {
        int shows = 0;
        for (const long long number : pdf.Numbers()) {
            const auto content = pdf.DecodedStream(number);
            if (!content || DictValue(BodyDict(pdf.Body(number)), "/Length1"))
                continue;
            for (size_t at = 0; (at = content->find(" T", at)) != std::string::npos; ++at)
                shows += content->compare(at, 4, " Tj\n") == 0 || content->compare(at, 4, " TJ\n") == 0;
        }
        return shows;
    }
};

TEST_F(SpoolPdfText, LinesBecomeStringsAndSmallFontsSimpleLookingAndReadingTheSame) {
    const QString& pangram = Pangram;
    const QString many = ManyLetters(true);
    int glyphs = 0, lines = 0;
    Write([&](TCanvas& c, QPdfWriter& writer) {
        c.SetBkMode(TRANSPARENT);
        c.Font.SetName("Courier New");
        c.Font.SetSize(10);
        for (int line = 0; line < 6; ++line)
            c.TextOut(150, 150 + line * 100, pangram);
        // Placed by the layout's own advances, as the rich-text engine places text.
        const std::vector<int> steps(size_t(pangram.size()), 50);
        c.ExtTextOut(150, 800, 0, nullptr, pangram, steps);
        c.Font.SetName("Arial");
        c.Font.SetSize(12);
        c.TextOut(150, 950, pangram);
        c.Font.SetSize(7);
        c.TextOut(150, 1100, pangram);
        glyphs += 10 * int(pangram.size());
        lines += 10;
        writer.newPage();
        c.Font.SetName("DejaVu Sans");
        c.Font.SetSize(9);
        for (int line = 0; line * 40 < many.size(); ++line, ++lines)
            c.TextOut(150, 150 + line * 80, many.mid(line * 40, 40));
        c.Font.SetName("Courier New");
        c.Font.SetSize(10);
        c.TextOut(150, 1900, pangram);
        glyphs += int(many.size() + pangram.size());
        ++lines;
    });
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(DifferingPixels(page), 0);
    }
    EXPECT_EQ(RunTool("pdftotext", {Compact, "-"}).Output, RunTool("pdftotext", {Original, "-"}).Output);
    EXPECT_NE(RunTool("pdftotext", {Compact, "-"}).Output.find(pangram.toStdString()), std::string::npos);

    // One string a line (Qt's file shows every glyph apart, blanks may be left out); U+03A2,
    // which no font has, is shown apart in a font of its own.
    EXPECT_GE(OriginalShows, glyphs * 3 / 4);
    EXPECT_GE(CompactShows, lines);
    EXPECT_LE(CompactShows, lines + 2);
    EXPECT_TRUE(Changed);

    const std::string fonts = RunTool("pdffonts", {Compact}).Output;
    // name type encoding emb sub uni: Courier and Arial simple, DejaVu (many glyphs) CID.
    int simple = 0, cid = 0;
    std::istringstream fontLines(fonts);
    for (std::string line; std::getline(fontLines, line);) {
        if (line.find(" yes yes yes ") == std::string::npos &&
            line.find(" yes no  yes ") == std::string::npos)
            continue;
        if (line.find("CID TrueType") != std::string::npos)
            ++cid;
        else if (line.find("TrueType") != std::string::npos)
            ++simple;
    }
    EXPECT_EQ(cid, 1) << fonts;
    EXPECT_EQ(simple, 2) << fonts;

    // QPdfWriter's text of the space glyph of a font that also maps the tab to it is the tab
    // (the first character of the glyph): copied or searched text would hold tabs for blanks.
    // Each code of each font reads as a character other than a tab, line or page end.
    EXPECT_EQ(TextMaps.size(), 3u);
    for (const std::string& map : TextMaps) {
        std::istringstream lines(map);
        for (std::string line; std::getline(lines, line);) {
            // "<code> <text>", "<first> <last> <text>" and "<first> <last> [<text> ...]".
            const size_t bracket = line.find('[');
            const size_t text = bracket != std::string::npos ? bracket : line.rfind(" <");
            if (line.empty() || line[0] != '<' || text == std::string::npos)
                continue;
            for (const char* blank : {"<0009>", "<000A>", "<000B>", "<000C>", "<000D>"})
                EXPECT_EQ(line.find(blank, text), std::string::npos) << line;
        }
    }
}

// Lines placed as the rich-text engine places a text job's (whole-pixel steps in a font of whole
// pixels, here 50 pixels in an 83-pixel Courier New, which is no whole thousandth of the size):
// the words stand where they stood, and Ghostscript's PostScript, as CUPS makes it for a printer,
// shows each line as one string without a correction between its glyphs.
TEST_F(SpoolPdfText, EvenlySteppedLinesStayInPlaceAndOneStringThroughGhostscript) {
    const QString line = QStringLiteral("Page 12 line 34: The quick brown fox jumps over the lazy dog.");
    constexpr int Lines = 30;
    Write([&](TCanvas& c, QPdfWriter&) {
        c.SetBkMode(TRANSPARENT);
        c.Font.SetName("Courier New");
        c.Font.SetSize(10);
        const std::vector<int> steps(size_t(line.size()), 50);
        for (int i = 0; i < Lines; ++i)
            c.ExtTextOut(150, 150 + i * 70, 0, nullptr, line, steps);
    });
    EXPECT_TRUE(Changed);
    EXPECT_EQ(DifferingPixels(1), 0);
    const auto before = Words(Original), after = Words(Compact);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.size(), size_t(Lines * 13));
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_NEAR(after[i].second, before[i].second, 0.001);
    }

    const std::string ps = Dir / "compact.ps";
    ASSERT_EQ(RunTool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ps2write",
                             "-sOutputFile=" + ps, Compact})
                  .ExitCode,
              0);
    const std::string out = kx::test::ReadFileBytes(ps);
    int shows = 0, corrections = 0;
    for (size_t at = 0; (at = out.find("T", at)) != std::string::npos; ++at)
        shows += at > 0 && (out[at - 1] == ']' || out[at - 1] == '>' || out[at - 1] == ')') &&
                 (out.compare(at, 3, "TJ\n") == 0 || out.compare(at, 3, "Tj\n") == 0);
    // A number between two strings of a TJ array moves the glyph after it.
    for (size_t at = 0; at + 1 < out.size(); ++at)
        if (out[at] == '>' || out[at] == ')') {
            size_t end = at + 1;
            while (end < out.size() &&
                   (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == '.' || out[end] == '-'))
                ++end;
            corrections += end > at + 1 && end < out.size() && (out[end] == '<' || out[end] == '(');
        }
    EXPECT_GE(shows, Lines);
    EXPECT_LE(shows, Lines + 2);
    EXPECT_EQ(corrections, 0);
}

// Runs drawn as the printer draws them, by marks and the glyphs new to their font, and put back in
// place of the marks: the pages look, read and place their words as the runs drawn whole, with
// as many strings, after a file that shows far fewer glyphs. Other fonts and sizes, a font of more
// than 256 glyphs, a character no font has, an underlined run (drawn whole), clipping, colours, and
// a face that the writer makes bold and slanted itself, on two pages.
TEST_F(SpoolPdfText, RecordedRunsPrintAsTheWholeRunsDo) {
    const QString& pangram = Pangram;
    const QString many = ManyLetters(false);
    const auto draw = [&](TCanvas& c, QPdfWriter& writer) {
        c.SetBkMode(TRANSPARENT);
        const auto line = [&](int x, int y, const QString& text, int step, unsigned options = 0,
                              const TRect* clip = nullptr) {
            const std::vector<int> steps(size_t(text.size()), step);
            c.ExtTextOut(x, y, options, clip, text, steps);
        };
        c.Font.SetName("Courier New");
        c.Font.SetSize(10);
        for (int i = 0; i < 12; ++i)
            line(150, 150 + i * 45, pangram, 50);
        c.Font.SetName("Arial");
        c.Font.SetSize(12);
        c.Font.SetColor(clRed);
        line(150, 700, pangram, 61);
        c.Font.SetSize(7);
        c.Font.SetColor(clBlack);
        line(150, 820, pangram, 36);
        c.Font.SetStyle(fsUnderline);
        line(150, 920, pangram, 36);
        c.Font.SetStyle(0);
        const TRect none = Rect(150, 1000, 150, 1000), half = Rect(150, 1000, 1500, 1100);
        line(150, 1000, pangram, 50, ETO_CLIPPED, &none);
        line(150, 1000, pangram, 50, ETO_CLIPPED, &half);
        writer.newPage();
        c.Font.SetName("DejaVu Sans");
        c.Font.SetSize(9);
        for (int i = 0; i * 40 < many.size(); ++i)
            line(150, 150 + i * 80, many.mid(i * 40, 40), 55);
        // A face without bold and italic, which the writer makes bold and slanted itself.
        c.Font.SetName("WenQuanYi Zen Hei");
        c.Font.SetStyle(fsBold);
        line(150, 1500, pangram, 50);
        c.Font.SetStyle(fsItalic);
        line(150, 1600, pangram, 50);
        c.Font.SetStyle(fsBold | fsItalic);
        line(150, 1700, pangram, 50);
        c.Font.SetStyle(0);
        c.Font.SetName("Courier New");
        c.Font.SetSize(10);
        line(150, 1900, pangram, 50);
    };
    Write(draw);
    WriteRecorded(draw);
    EXPECT_EQ(RecordedOutcome, TTextCompaction::Changed);
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(DifferingPixels(page, Compact, Recorded), 0);
    }
    EXPECT_EQ(RunTool("pdftotext", {Recorded, "-"}).Output, RunTool("pdftotext", {Compact, "-"}).Output);
    const auto whole = Words(Compact), recorded = Words(Recorded);
    ASSERT_EQ(recorded.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].first, whole[i].first);
        EXPECT_NEAR(recorded[i].second, whole[i].second, 0.001);
    }
    EXPECT_EQ(RecordedShows, CompactShows);
    // A mark for each run, and each glyph once in each font and size.
    EXPECT_LT(MarkedShows, OriginalShows / 2);
}

// Runs that cannot be recorded go to the writer whole, and the pages are the same: glyph 0 (the
// marks' own), glyph numbers beyond 16 bits, places beyond the writer's range, runs beyond the
// allocation limit.
TEST_F(SpoolPdfText, RunsThatCannotBeRecordedGoWhole) {
    TSpoolTextRuns runs;
    TSpoolTextRuns::TMark mark;
    const QFont font("Courier New");
    struct TCase {
        const char* Name;
        std::vector<std::uint32_t> Glyphs;
        std::vector<double> Places;
        bool Recorded;
    };
    const TCase cases[] = {
        {"a run", {36, 37, 36}, {0, 50, 100}, true},
        {"glyph 0", {36, 0}, {0, 50}, false},
        {"a glyph beyond 16 bits", {36, 70000}, {0, 50}, false},
        {"a place far on the page", {36, 37}, {0, 1e6}, true},
        {"a place beyond the writer's range", {36, 37}, {0, 4e7}, false},
        {"no glyph", {}, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(runs.Add(font, c.Glyphs, c.Places, mark), c.Recorded);
    }
    ASSERT_EQ(runs.Count(), 2u);
    // The first glyphs of a font go to the writer after the mark, each once.
    EXPECT_EQ(runs.Drawn(0).size(), 2u);
    std::vector<TSpoolTextRuns::TPlacedGlyph> read;
    runs.Read(0, read);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2].Glyph, 36);
    EXPECT_DOUBLE_EQ(read[2].X, 100);
    // ... and a glyph the font had before does not go again.
    EXPECT_EQ(runs.Drawn(1).size(), 0u);
    runs.Read(1, read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_DOUBLE_EQ(read[1].X, 1e6);

    // Megabytes of runs (kept packed) read back as they were recorded, in order and out of it.
    TSpoolTextRuns many;
    auto glyphsOf = [](int run) {
        return std::vector<std::uint32_t>{std::uint32_t(3 + run % 200), 36, std::uint32_t(3 + run % 77)};
    };
    auto placesOf = [](int run) { return std::vector<double>{run % 3000 * 0.5, 50.0 + run % 7, -1000.25}; };
    constexpr int ManyRuns = 400000;
    for (int run = 0; run < ManyRuns; ++run)
        ASSERT_TRUE(many.Add(font, glyphsOf(run), placesOf(run), mark));
    for (const int run : {0, 1, ManyRuns / 2, ManyRuns - 1, 3, ManyRuns / 3, 5}) {
        SCOPED_TRACE(run);
        many.Read(size_t(run), read);
        ASSERT_EQ(read.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read[i].Glyph, glyphsOf(run)[i]);
            EXPECT_DOUBLE_EQ(read[i].X, placesOf(run)[i]);
        }
    }
    int wrong = 0;
    for (int run = 0; run < ManyRuns; ++run) {
        many.Read(size_t(run), read);
        wrong += read[0].Glyph != glyphsOf(run)[0] || read[2].X != placesOf(run)[2];
    }
    EXPECT_EQ(wrong, 0);

    const QString text = QStringLiteral("Runs beyond the limit go whole.");
    const auto draw = [&](TCanvas& c, QPdfWriter&) {
        c.SetBkMode(TRANSPARENT);
        c.Font.SetName("Courier New");
        const std::vector<int> steps(size_t(text.size()), 50);
        for (int i = 0; i < 4; ++i)
            c.ExtTextOut(150, 150 + i * 100, 0, nullptr, text, steps);
    };
    Write(draw);
    WriteRecorded(draw, 100);
    EXPECT_EQ(RecordedOutcome, TTextCompaction::Changed);
    EXPECT_EQ(MarkedShows, OriginalShows);
    EXPECT_EQ(DifferingPixels(1, Compact, Recorded), 0);
    EXPECT_EQ(RunTool("pdftotext", {Recorded, "-"}).Output, RunTool("pdftotext", {Compact, "-"}).Output);
}

// The writer's fonts give their glyphs text only for characters below U+10000. Glyphs of recorded
// runs that stand for characters beyond read back as those characters, from a font that becomes
// simple and from one that keeps its two-byte codes; the rest of the text reads as before.
TEST_F(SpoolPdfText, GlyphsOfCharactersBeyondU10000ReadBack) {
    const QString many = ManyLetters(false);
    const QString math = QString::fromUtf8("Bold \U0001D400\U0001D401 then \U0001D400 again");
    const QString smile = QString::fromUtf8("Smile \U0001F600 here \u00e9");
    const auto draw = [&](TCanvas& c, QPdfWriter&) {
        c.SetBkMode(TRANSPARENT);
        // Each character placed by itself, as the printer places text.
        c.SetTextCharacterExtra(1);
        const auto line = [&](int y, const QString& text) { c.TextOut(150, y, text); };
        c.Font.SetSize(10);
        c.Font.SetName("DejaVu Math TeX Gyre");
        line(150, math);
        // More than 256 glyphs in one font: it keeps its two-byte codes.
        c.Font.SetName("DejaVu Sans");
        line(300, smile);
        for (int i = 0; i * 40 < many.size(); ++i)
            line(450 + i * 100, many.mid(i * 40, 40));
        line(1500, smile);
        // A face that lacks them: another face stands in.
        c.Font.SetName("Courier New");
        line(1650, math);
        line(1800, smile);
        // ... also where the writer makes the stand-in bold and slanted itself.
        c.Font.SetStyle(fsBold | fsItalic);
        line(1950, math);
    };
    Write(draw);
    WriteRecorded(draw);
    ASSERT_EQ(RecordedOutcome, TTextCompaction::Changed);
    EXPECT_EQ(DifferingPixels(1, Compact, Recorded), 0);
    const std::string text = RunTool("pdftotext", {Recorded, "-"}).Output;
    const auto lines = [&](const std::string& line) {
        int found = 0;
        for (size_t at = 0; (at = text.find(line + '\n', at)) != std::string::npos; ++at)
            found += at == 0 || text[at - 1] == '\n';
        return found;
    };
    EXPECT_EQ(lines(math.toStdString()), 3) << text;
    EXPECT_EQ(lines(smile.toStdString()), 3) << text;
    // Every other word reads and stands as the writer's own text has it.
    auto others = [](std::vector<std::pair<std::string, double>> words) {
        // A character beyond U+FFFF takes four bytes in UTF-8, led by F0 to F4.
        std::erase_if(words, [](const auto& word) {
            return std::any_of(word.first.begin(), word.first.end(),
                               [](char c) { return std::uint8_t(c) >= 0xF0; });
        });
        // Lines that read otherwise may come in another order.
        std::sort(words.begin(), words.end());
        return words;
    };
    const auto whole = others(Words(Compact)), recorded = others(Words(Recorded));
    ASSERT_EQ(recorded.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recorded[i].first, whole[i].first);
        EXPECT_NEAR(recorded[i].second, whole[i].second, 0.001);
    }
}

// A recorded run whose mark is not in the file would be missing from the paper: the compaction
// says so, and the printer does not send the file.
TEST_F(SpoolPdfText, ARunWhoseMarkIsMissingLeavesTheFileUnfitToPrint) {
    TSpoolTextRuns runs;
    TSpoolTextRuns::TMark mark;
    const std::vector<std::uint32_t> glyphs{36, 37};
    const std::vector<double> places{0, 50};
    ASSERT_TRUE(runs.Add(QFont("Courier New"), glyphs, places, mark));
    EXPECT_EQ(mark.Drawn.size(), 2u);
    Draw(Recorded, [](TCanvas& c, QPdfWriter&) {
        c.Font.SetName("Courier New");
        c.TextOut(150, 150, QStringLiteral("Text drawn whole"));
    });
    TSpoolPdf pdf;
    ASSERT_TRUE(pdf.Read(Recorded));
    EXPECT_EQ(CompactText(pdf, &runs), TTextCompaction::RunsMissing);
    EXPECT_EQ(CompactText(pdf), TTextCompaction::Changed);
}

TEST_F(SpoolPdfText, AFileWithoutTextIsWrittenBackAsItWas) {
    Write([](TCanvas& c, QPdfWriter&) {
        c.Brush.SetColor(clBlack);
        c.FillRect(Rect(600, 600, 1200, 900));
    });
    EXPECT_EQ(DifferingPixels(1), 0);
    EXPECT_EQ(CompactShows, 0);
    EXPECT_FALSE(Changed);
    // Not QPdfWriter's layout: left alone.
    TSpoolPdf pdf;
    kx::test::WriteFileBytes(Dir / "other.pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    EXPECT_FALSE(pdf.Read(Dir / "other.pdf"));
}

} // namespace
} // namespace kx
