// The rich-text control's plain-text export: indents, alignment and table cells become spaces at a
// number of characters per inch; the words and paragraphs of real RTF files come out as unrtf's
// plain-text rendering has them.
#include "support/TestSupport.h"

#include "richtext/view/control/RteCustomRichText.h"

#include "richtext/model/store/TextHeader.h"

#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

int LeadingSpaces(const std::string& line) {
    return int(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
}

void LoadRtf(TRteRichText& e, const std::string& rtf) {
    e.SetLoadFormat("RTF");
    e.SetAsString(rtf);
}

const std::string Head =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\paperw12240\\margl1440\\margr1440\\f0\\fs20 ";

TEST(RteRichTextExport, IndentsAndAlignmentBecomeSpaces) {
    struct Case {
        const char* Name;
        std::string Body;
        std::vector<int> Spaces; // leading spaces of each output line
        std::vector<std::string> Text;
    };
    // The text is 12240 - 2 x 1440 = 9360 twips wide: 65 characters at 10 per inch.
    for (const Case& c : {
             Case{"left indent of an inch", "\\li1440 one\\par\\pard two", {10, 0}, {"one", "two"}},
             Case{"first-line indent", "\\fi720\\li720 one", {10}, {"one"}},
             Case{"hanging indent", "\\fi-720\\li1440 one", {5}, {"one"}},
             Case{"right aligned", "\\qr abcd", {65 - 4}, {"abcd"}},
             // (9360 - 4 x 144) / 2 twips: 30.5 characters, rounded as MulDiv rounds.
             Case{"centred", "\\qc abcd", {31}, {"abcd"}},
         }) {
        TRteRichText e;
        LoadRtf(e, Head + c.Body + "}");
        const std::vector<std::string> lines = Lines(e.AsAnsiString(10));
        ASSERT_EQ(lines.size(), c.Spaces.size()) << c.Name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(LeadingSpaces(lines[i]), c.Spaces[i]) << c.Name << " line " << i;
            EXPECT_EQ(lines[i].substr(std::size_t(LeadingSpaces(lines[i]))), c.Text[i]) << c.Name;
        }
    }
}

TEST(RteRichTextExport, TableCellsStandSideBySideAtTheirColumns) {
    TRteRichText e;
    LoadRtf(e, Head + "before\\par\\trowd\\cellx2880\\cellx5760\\intbl A1\\cell B1\\cell\\row"
                      "\\trowd\\cellx2880\\cellx5760\\intbl A2\\cell B2\\cell\\row after\\par}");
    const std::vector<std::string> lines = Lines(e.AsAnsiString(10));
    ASSERT_GE(lines.size(), 4u) << e.AsAnsiString(10);
    EXPECT_EQ(lines[0], "before");
    // The second cell starts 2880 twips (two inches, 20 characters) right of the first.
    const std::size_t a = lines[1].find("A1"), b = lines[1].find("B1");
    ASSERT_NE(a, std::string::npos) << lines[1];
    ASSERT_NE(b, std::string::npos) << lines[1];
    EXPECT_NEAR(double(b - a), 20.0, 1.0) << lines[1];
    EXPECT_EQ(lines[2].find("A2"), a) << lines[2];
    EXPECT_EQ(lines[2].find("B2"), b) << lines[2];
    EXPECT_EQ(lines[3], "after");
}

TEST(RteRichTextExport, CharactersPerInchComeFromCourierNewWhenNotGiven) {
    TRteRichText e;
    LoadRtf(e, Head + "\\li1440 one}");
    const std::string measured = e.AsAnsiString(0);
    // Courier New is 0.6 em wide: at the facade's size the inch holds some characters.
    const int spaces = LeadingSpaces(Lines(measured).at(0));
    EXPECT_GT(spaces, 0);
    EXPECT_EQ(measured.substr(std::size_t(spaces)), "one\r\n");
    EXPECT_EQ(LeadingSpaces(Lines(e.AsAnsiString(20)).at(0)), 20);
}

// unrtf's text rendering of a file: the lines after its header, in Latin-1 as it writes them.
std::vector<std::string> UnrtfParagraphs(const std::string& file) {
    const test::ToolResult r = test::RunTool("unrtf", {"--text", file});
    if (r.ExitCode != 0)
        return {};
    std::istringstream in(QString::fromLatin1(r.Output.data(), qsizetype(r.Output.size())).toStdString());
    std::vector<std::string> lines;
    bool body = false;
    for (std::string line; std::getline(in, line);) {
        if (!body) {
            body = line.rfind("-----------------", 0) == 0;
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

// The plain ASCII words of a text, in order.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

TEST(RteRichTextExport, RealFilesGiveTheWordsAndParagraphsUnrtfGives) {
    if (QStandardPaths::findExecutable("unrtf").isEmpty())
        GTEST_SKIP() << "unrtf is installed by scripts/install-deps.sh test";
    for (const char* name : {"paragraphs.rtf", "table.rtf", "letter-libreoffice.rtf"}) {
        const std::string file = test::FixturePath(std::string("richtext/") + name);
        const std::string rtf = test::ReadFileBytes(file);
        TRteRichText e;
        LoadRtf(e, rtf);
        const std::string ours = e.AsAnsiString(10);
        const std::vector<std::string> theirs = UnrtfParagraphs(file);
        ASSERT_FALSE(theirs.empty()) << name;
        std::string all;
        for (const std::string& l : theirs)
            all += l + "\n";
        EXPECT_EQ(Words(ours), Words(all)) << name << "\n--- ours\n" << ours << "--- unrtf\n" << all;
        // Every paragraph unrtf writes on a line of its own starts a line of ours.
        std::vector<std::string> starts;
        for (const std::string& l : Lines(ours))
            if (!Words(l).empty())
                starts.push_back(Words(l).front());
        std::size_t at = 0;
        for (const std::string& l : theirs) {
            const std::vector<std::string> w = Words(l);
            if (w.empty())
                continue;
            while (at < starts.size() && starts[at] != w.front())
                ++at;
            EXPECT_LT(at, starts.size()) << name << ": no line of ours starts with \"" << l << "\"";
        }
    }
}

} // namespace
} // namespace kx
