// Pages and style sheets that Debian documentation packages ship: every page tokenises to its end and
// every sheet parses. Skipped where the packages are not installed.
#include "html/CssParser.h"
#include "html/HtmlTokenizer.h"
#include "html/StyleList.h"
#include "platform/TextCodec.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Roots that are not installed are skipped, and the tests then skip when no file is found.
const char* const DocRoots[] = {"/usr/share/debian-reference", "/usr/share/doc/python3",
                                "/usr/share/doc/python3-doc"};

// Collects regular files under every installed root whose extension, dot included and
// case-sensitive, equals one given. The error_code overloads report failures instead of throwing.
std::vector<fs::path> FilesWithExtension(const std::vector<std::string>& extensions) {
    std::vector<fs::path> out;
    for (const char* root : DocRoots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec))
            continue;
        for (auto it =
                 fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // A failed increment sets ec, and the walk of that root stops there.
            if (ec)
                break;
            const std::string ext = it->path().extension().string();
            for (const std::string& e : extensions)
                if (ext == e && it->is_regular_file(ec))
                    out.push_back(it->path());
        }
    }
    return out;
}

// Each page is tokenised symbol by symbol. Style elements are handed to the CSS parser as the
// viewer does, and then tokenising resumes after them.
TEST(RealPages, PagesTokeniseToTheirEnd) {
    const auto pages = FilesWithExtension({".html", ".htm"});
    if (pages.empty())
        GTEST_SKIP() << "no documentation pages installed";
    for (const fs::path& page : pages) {
        THtmlTokenizer t;
        TStyleList styles;
        styles.Initialize("Times New Roman", "Courier New", 12, 0, 0, 0, 0, true, 0, 5, 10);
        int tags = 0, texts = 0;
        ASSERT_NO_THROW({
            t.BeginHtml(test::ReadFileBytes(page));
            t.NextCharSkippingComments();
            for (t.NextSymbol(); t.CurrentSymbol != EofSy; t.NextSymbol()) {
                if (t.CurrentSymbol == TextSy)
                    ++texts;
                else
                    ++tags;
                if (t.CurrentSymbol == StyleSy) {
                    // DoStyle starts from the tokenizer's raw character and pulls more through
                    // StyleGetChar. It leaves in ch the character it stopped on, which
                    // ResumeAfterStyle hands back.
                    char ch = t.RawChar;
                    DoStyle(
                        styles, ch, [&t] { return t.StyleGetChar(); }, "", false);
                    t.ResumeAfterStyle(ch);
                    // When the character after the style is not the start of a tag, the tokenizer
                    // must advance past it before the next symbol.
                    if (t.UpperChar != '<')
                        t.NextCharSkippingComments();
                }
            }
        }) << page;
        EXPECT_GT(tags, 0) << page;
        EXPECT_GT(texts, 0) << page;
        // A read position at or past the text's length shows the tokenizer consumed the whole
        // page.
        EXPECT_GE(t.ReadPos(), int(t.DocumentText().size())) << page;
    }
}

TEST(RealPages, StyleSheetsParse) {
    const auto sheets = FilesWithExtension({".css"});
    if (sheets.empty())
        GTEST_SKIP() << "no documentation style sheets installed";
    for (const fs::path& sheet : sheets) {
        const std::string css = test::ReadFileBytes(sheet);
        TStyleList styles;
        styles.Initialize("Times New Roman", "Courier New", 12, 0, 0, 0, 0, true, 0, 5, 10);
        const int before = styles.Count();
        // The first byte is passed in ch and the getter continues from byte 1. The getter returns
        // 0 at the end, so ch is 0 afterwards only if the parser read the whole sheet.
        std::size_t pos = 1;
        char ch = css.empty() ? 0 : css[0];
        DoStyle(
            styles, ch, [&] { return pos < css.size() ? css[pos++] : char(0); }, sheet.parent_path().string(),
            true);
        EXPECT_EQ(ch, 0) << sheet << " stopped early at byte " << pos;
        // A sheet with any brace must add at least one style to the list; one without braces may
        // add none.
        if (css.find('{') != std::string::npos) {
            EXPECT_GT(styles.Count(), before) << sheet;
        }
    }
}

} // namespace
} // namespace kx
