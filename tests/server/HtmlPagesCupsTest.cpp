// Real-world kinds of HTML pages printed by the server on a private PDF printer of the test
// scheduler and read back with poppler: pages in other character sets and with byte-order marks,
// pages with stray control bytes, pages with templates, and pages wider than the paper.
#include "server/JobEngine.h"

#include "PrintedPages.h"
#include "ServerFixture.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <map>

namespace kx {
namespace {

using namespace std::string_literals;
using test::DropFile;
using test::FilesIn;
using test::ServerWorld;

class HtmlPagesCups : public test::CupsTest {
protected:
    std::unique_ptr<ServerWorld> World = std::make_unique<ServerWorld>();
    std::unique_ptr<test::TestPrinter> Out = std::make_unique<test::TestPrinter>("kx-htmlpages");

    // Prints the pages (file name and bytes) of one folder on A4 with margins of 10 mm, and the
    // page number in the header when asked.
    void PrintPages(const std::map<std::string, std::string>& pages, bool header = false) {
        const std::string folder = World->Folder("pages");
        for (const auto& [name, bytes] : pages)
            DropFile(folder + "/" + name, bytes);
        auto profile = ServerWorld::Profile("Pages", folder);
        ServerWorld::PrintHtmlOn(profile, Out->Name(), {10, 10, 10, 10});
        if (header)
            profile[sfHtmlPageText] = "HPage:";
        auto engine = test::CollectAndPrint<JobEngine>(*World, {profile});
        EXPECT_TRUE(FilesIn(folder).empty()) << World->ErrorLog();
    }

    std::string Output(const std::string& title) { return test::JobOutput(*Out, title); }

    // The error-log lines that hold the text.
    std::vector<std::string> LogLines(const std::string& text) const {
        std::vector<std::string> lines;
        const std::string log = World->ErrorLog();
        for (size_t at = 0; at < log.size();) {
            const size_t end = std::min(log.find("\r\n", at), log.size());
            const std::string line = log.substr(at, end - at);
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
            at = end + 2;
        }
        return lines;
    }
};

std::string Encode(const std::string& utf8, const std::string& charset) {
    return FromUtf8(utf8, charset);
}

// UTF-16 bytes of UTF-8 text after a byte-order mark.
std::string Utf16Page(const std::string& utf8, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : Utf8ToUtf16(utf8)) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST_F(HtmlPagesCups, PagesInEveryCharacterSetPrintTheirText) {
    const std::string russian = "Аренда продажа";
    const std::string arabic = "مرحبا بالعالم";
    const std::string german = "Grüße aus Köln – €";
    const std::string unicodePage = "<html><body><p>" + german + " " + russian + "</p></body></html>";
    PrintPages({
        // Text, the ALT text of a missing picture and a form control in Windows-1251.
        {"cp1251.htm", Encode("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                              "charset=windows-1251\"></head><body><p>" +
                                  russian + "</p><img src=\"none.png\" width=300 height=40 alt=\"" + russian +
                                  "\"><form><input value=\"" + russian + "\"></form></body></html>",
                              "WINDOWS-1251")},
        {"arabic.htm",
         Encode("<html><head><meta charset=\"iso-8859-6\"></head><body><p>" + arabic + "</p></body></html>",
                "ISO-8859-6")},
        {"utf16le.htm", Utf16Page(unicodePage, false)},
        {"utf16be.htm", Utf16Page(unicodePage, true)},
        // A page still in quoted-printable, with stray binary bytes.
        {"binary.htm", "<html><body><p>Dear =3D\0\0customer,\x01\x02 the</p>\x1B\x7F<p>ORDER 42 "
                       "shipped</p>\0\0\0<p>Regards</p></body></html>"s},
        // A character set no converter knows, with a name of 10,000 bytes.
        {"unknown.htm", "<html><head><meta charset=\"" + std::string(10000, 'q') +
                            "\"></head><body><p>Caf\xE9 UNKNOWNSET</p></body></html>"},
        // Byte-order marks followed by nothing.
        {"markonly.htm", "\xFF\xFE"},
        {"utf8mark.htm", "\xEF\xBB\xBF"},
    });

    const std::string cp1251 = ReadPdfText(Output("cp1251.HTML"));
    EXPECT_EQ(Count(cp1251, russian), 3u) << cp1251; // text, ALT text, form control
    EXPECT_EQ(cp1251.find("Àðåíäà"), std::string::npos) << cp1251;

    // Arabic letters reach paper (shaped: poppler may give them as presentation forms), and none
    // of the Latin-1 letters the same bytes would be.
    const std::string arabicText = ReadPdfText(Output("arabic.HTML"));
    const std::u32string arabicChars = Utf8ToUtf32(arabicText);
    const auto arabicLetters = std::count_if(arabicChars.begin(), arabicChars.end(), [](char32_t c) {
        return (c >= 0x600 && c <= 0x6FF) || (c >= 0xFE70 && c <= 0xFEFF);
    });
    EXPECT_GE(arabicLetters, 10) << arabicText;
    EXPECT_EQ(arabicText.find("Ç"), std::string::npos) << arabicText;

    for (const char* title : {"utf16le.HTML", "utf16be.HTML"}) {
        const std::string text = ReadPdfText(Output(title));
        EXPECT_NE(text.find(german + " " + russian), std::string::npos) << title << ": " << text;
        EXPECT_EQ(text.find("ÿþ"), std::string::npos) << text;
    }

    const std::string binary = ReadPdfText(Output("binary.HTML"));
    for (const char* words : {"Dear =3Dcustomer, the", "ORDER 42 shipped", "Regards"})
        EXPECT_NE(binary.find(words), std::string::npos) << words << ": " << binary;

    EXPECT_NE(ReadPdfText(Output("unknown.HTML")).find("Café UNKNOWNSET"), std::string::npos);
    const std::vector<std::string> unknown = LogLines("Unknown character set");
    ASSERT_EQ(unknown.size(), 1u) << World->ErrorLog();
    EXPECT_NE(unknown[0].find("\"" + std::string(65, 'q') + "\""), std::string::npos) << unknown[0];
    EXPECT_NE(unknown[0].find("/unknown.HTML)"), std::string::npos) << unknown[0];
}

// A template holds markup for scripts, which browsers never show: its page prints the text around
// it only.
TEST_F(HtmlPagesCups, ATemplatesContentDoesNotPrint) {
    PrintPages({{"template.htm", test::ReadFileBytes(test::FixturePath("html/template-content.html"))}});
    const std::string pdf = Output("template.HTML");
    ASSERT_FALSE(pdf.empty()) << World->ErrorLog();
    EXPECT_EQ(test::PageLines(test::PdfWords(pdf)),
              (std::vector<std::string>{"Before the template", "After the template"}));
    EXPECT_EQ(ReadPdfInfo(pdf).Pages, 1);
    EXPECT_EQ(World->ErrorLog(), "");
}

TEST_F(HtmlPagesCups, APageWiderThanThePaperShrinksToFitItAndWhatStillDoesNotFitIsLogged) {
    const std::string mailTable =
        "<html><body><table width=1000 border=1><tr><td width=500>LEFTCOLUMN of the mail</td>"
        "<td width=500 align=right>RIGHTCOLUMN of the mail</td></tr></table>"
        "<p align=center>Finger Lakes Honey! Vacation rentals by the lake</p></body></html>";
    PrintPages(
        {
            {"fits.htm", "<html><body><p>NARROWWORD of a page that fits</p></body></html>"},
            {"wide.htm", mailTable},
            {"huge.htm", "<html><body><table width=100000000><tr><td>HUGELEFT</td><td>HUGERIGHT</td></tr>"
                         "</table></body></html>"},
        },
        true);
    const auto fits = test::PdfWords(Output("fits.HTML"));
    const auto wide = test::PdfWords(Output("wide.HTML"));
    const auto huge = test::PdfWords(Output("huge.HTML"));
    const test::TPdfWord* narrow = test::FindWord(fits, "NARROWWORD");
    const test::TPdfWord* left = test::FindWord(wide, "LEFTCOLUMN");
    const test::TPdfWord* right = test::FindWord(wide, "RIGHTCOLUMN");
    const test::TPdfWord* vacation = test::FindWord(wide, "Vacation");
    const test::TPdfWord* hugeLeft = test::FindWord(huge, "HUGELEFT");
    ASSERT_TRUE(narrow && left && right && vacation && hugeLeft) << World->ErrorLog();
    const double normal = narrow->Y2 - narrow->Y;

    // Every word of the wide page lies inside the text area (A4, 10 mm margins), at a smaller size
    // that stays legible; the page that fits prints at full size where it always did.
    const double textRight = 595.3 - 10 / 25.4 * 72;
    for (const test::TPdfWord& w : wide)
        EXPECT_LE(w.X2, textRight + 1) << w.Text;
    EXPECT_NEAR(narrow->X, (10 / 25.4 + 10 / 96.0) * 72, 1); // margin and the body's 10 px
    EXPECT_LT(right->Y2 - right->Y, normal * 0.85);
    EXPECT_GE(right->Y2 - right->Y, normal * 0.5 - 0.5);
    EXPECT_GT(right->X, textRight - 200);
    EXPECT_NE(ReadPdfText(Output("wide.HTML")).find("Finger Lakes Honey! Vacation rentals by the lake"),
              std::string::npos);

    // The header keeps its size whatever the page's scale.
    const test::TPdfWord* headerFits = test::FindWord(fits, "Page:");
    const test::TPdfWord* headerWide = test::FindWord(wide, "Page:");
    ASSERT_TRUE(headerFits && headerWide);
    EXPECT_NEAR(headerWide->Y2 - headerWide->Y, headerFits->Y2 - headerFits->Y, 0.2);

    // A page that claims a width of 100,000,000 pixels prints at the smallest scale, cut, and the
    // log says so for that page only.
    EXPECT_NEAR(hugeLeft->Y2 - hugeLeft->Y, normal * 0.5, 0.6);
    const std::vector<std::string> cut = LogLines("too wide for the paper");
    ASSERT_EQ(cut.size(), 1u) << World->ErrorLog();
    EXPECT_NE(cut[0].find("/huge.HTML)"), std::string::npos) << cut[0];
}

} // namespace
} // namespace kx
