// What other programs make of the RTF writer's output: LibreOffice and unrtf read every document of
// the reader's corpus as the writer saved it, and show the text that the store holds.
#include "../reading/RtfReaderTest.h"

#include "richtext/model/store/RteRTFTextIo.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace kx {
namespace {

using TIoStore = test::TTestLevel<TRteRTFTextIo>;

// The Unicode equivalent of a character of the Symbol font, as the view shows it.
char32_t SymbolToUnicode(char32_t c) {
    switch (c - 0xF000) {
    case 0xB7:
        return 0x2022;
    default:
        return c;
    }
}

const char* const Documents[] = {
    "paragraphs",   "languages",     "charsets",           "picture",      "table",
    "pandoc-world", "abiword-world", "report-odt",         "report-docx",  "report-abiword",
    "a5-landscape", "pandoc-notes",  "letter-libreoffice", "letter-pandoc"};

// The document saved by the writer, and the text the store shows of it.
struct TSaved {
    std::string Name, Path, Text, TextWithoutNoteMarks;
};

// The text the engine shows: each numbered paragraph starts with its number text, hidden
// characters are left out, and symbol-font characters show as their Unicode equivalents.
std::string ShownText(TIoStore& store, bool footnoteMarks) {
    std::string text;
    for (TParagraph* p = store.FirstPar; p; p = p->Next) {
        if (p != store.FirstPar)
            text += '\n';
        if ((p->NumberStyle || p->NumberLevel) && p->FirstLine && p->FirstLine->Len > 0)
            text += store.GetNumberText(p) + " ";
        for (const test::TCharAt& c : test::Chars(p))
            if (!footnoteMarks && c.Attr.Style.Has(afsIsFootnote))
                text += ' ';
            else if (!c.Attr.Style.Has(afsHidden))
                text += Utf32ToUtf8(
                    std::u32string(1, c.Ch >= 0xF020 && c.Ch <= 0xF0FF ? SymbolToUnicode(c.Ch) : c.Ch));
    }
    return text;
}

std::vector<TSaved> SaveCorpus(const test::TempDir& dir) {
    std::vector<TSaved> saved;
    for (const char* name : Documents) {
        const std::string rtf =
            test::ReadFileBytes(test::FixturePath(std::string("richtext/") + name + ".rtf"));
        TIoStore store;
        TRteRtfReader reader;
        test::LoadWith(store, reader, rtf);
        store.ReformatText(true);
        store.RenumberText();
        // Links as fields, as other programs know them.
        store.Header()->StoreOptions.Include(soWordHyperLinkFormat);
        store.TextSaveFormat = "RTF";
        TStringStream out;
        store.SaveToStream(out);
        const std::string path = dir / (std::string(name) + ".rtf");
        test::WriteFileBytes(path, out.DataString());
        saved.push_back({name, path, ShownText(store, true), ShownText(store, false)});
    }
    return saved;
}

// The text without list numbers and bullets, blanks made one: the store keeps numbering as a
// paragraph property and numbers lists as the engine does, where other programs may continue or
// restart a list differently and may show a bullet kept as text beside their own.
std::string WithoutListMarks(const std::string& text) {
    std::istringstream words(test::NormalizeSpace(text));
    std::string out, w;
    const std::regex mark(R"(\d+\.|[a-z]\)|\(\d+\))"
                          "|\u2022|\uf0b7");
    while (words >> w)
        if (!std::regex_match(w, mark))
            out += (out.empty() ? "" : " ") + w;
    return out;
}

// The words of ASCII letters and digits that stand between ASCII characters: unrtf shows other
// characters as "?", as bytes of their code page or as other letters, which may join words.
std::vector<std::string> CleanAsciiWords(const std::string& utf8) {
    const std::u32string text = Utf8ToUtf32(utf8) + U" ";
    std::vector<std::string> words;
    std::string word;
    bool clean = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c < 0x80 && std::isalnum(int(c))) {
            if (word.empty())
                clean = i == 0 || text[i - 1] < 0x80;
            word += char(c);
            continue;
        }
        if (!word.empty() && clean && c < 0x80)
            words.push_back(word);
        word.clear();
    }
    return words;
}

// The words of want that are missing, in order, from have.
std::vector<std::string> MissingInOrder(const std::vector<std::string>& want,
                                        const std::vector<std::string>& have) {
    std::vector<std::string> missing;
    auto at = have.begin();
    for (const std::string& w : want) {
        auto found = std::find(at, have.end(), w);
        if (found == have.end())
            missing.push_back(w);
        else
            at = found + 1;
    }
    return missing;
}

TEST(RteRTFWriterPeers, LibreOfficeReadsTheTextTheStoreHolds) {
    if (test::RunTool("soffice", {"--version"}).ExitCode != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    test::TempDir dir;
    const std::vector<TSaved> saved = SaveCorpus(dir);
    std::vector<std::string> args = {"-env:UserInstallation=file://" + (dir / "profile"),
                                     "--headless",
                                     "--convert-to",
                                     "txt:Text (encoded):UTF8",
                                     "--outdir",
                                     dir / "txt"};
    for (const TSaved& s : saved)
        args.push_back(s.Path);
    ASSERT_EQ(test::RunTool("soffice", args).ExitCode, 0);
    for (const TSaved& s : saved) {
        SCOPED_TRACE(s.Name);
        std::string shown = test::ReadFileBytes(dir / ("txt/" + s.Name + ".txt"));
        EXPECT_EQ(WithoutListMarks(shown), WithoutListMarks(s.Text));
    }
}

TEST(RteRTFWriterPeers, UnrtfReadsTheWordsTheStoreHolds) {
    if (test::RunTool("unrtf", {"--version"}).ExitCode < 0)
        GTEST_SKIP() << "unrtf is not installed";
    test::TempDir dir;
    for (const TSaved& s : SaveCorpus(dir)) {
        SCOPED_TRACE(s.Name);
        const std::string out = test::RunTool("unrtf", {"--nopict", "--text", s.Path}).Output;
        // Its own header ends with a line of dashes.
        const std::size_t body = out.find("-----------------\n");
        ASSERT_NE(body, std::string::npos);
        const std::vector<std::string> shown = test::AsciiWords(out.substr(body + 18));
        const std::vector<std::string> want = CleanAsciiWords(WithoutListMarks(s.TextWithoutNoteMarks));
        EXPECT_EQ(MissingInOrder(want, shown), std::vector<std::string>{});
        // Nothing of the document is shown twice and no hidden text shows: unrtf adds only its
        // notes on pictures and bytes of code pages it does not know.
        EXPECT_LE(shown.size(), test::AsciiWords(s.TextWithoutNoteMarks).size() + 12);
    }
}

} // namespace
} // namespace kx
