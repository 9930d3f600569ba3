// Pages and style sheets that Debian documentation packages ship, and the HTML bodies of the mail
// corpus: every page tokenises to its end and builds into a document, every sheet parses. Skipped
// where the packages are not installed.
#include "../document/BuilderSupport.h"
#include "html/document/Block.h"
#include "html/document/Section.h"
#include "html/parser/HtmlTokenizer.h"
#include "html/styles/CssParser.h"
#include "html/styles/StyleList.h"
#include "platform/core/TextCodec.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <gtest/gtest.h>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Lists the roots to search. A root that does not exist is skipped.
const char* const DocRoots[] = {"/usr/share/debian-reference", "/usr/share/doc/python3",
                                "/usr/share/doc/python3-doc"};

// Walks each root recursively, using error codes in place of exceptions and skipping folders it
// cannot enter. It keeps regular files whose extension equals one of those given, dot included and
// case as written, so ".HTML" is not taken.
std::vector<fs::path> FilesWithExtension(const std::vector<std::string>& extensions) {
    std::vector<fs::path> out;
    for (const char* root : DocRoots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec))
            continue;
        for (auto it =
                 fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // An error met while stepping ends the walk of this root only, and the next root is
            // still searched.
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

// Each page is tokenised from scratch. At a StyleSy, DoStyle reads the sheet through StyleGetChar,
// starting from the character the tokenizer stands on. ResumeAfterStyle then gets back the
// character DoStyle stopped on.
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
                    char ch = t.RawChar;
                    DoStyle(
                        styles, ch, [&t] { return t.StyleGetChar(); }, "", false);
                    t.ResumeAfterStyle(ch);
                    // Unless that character is already the '<' of the next tag, one more character
                    // is read before the loop's NextSymbol.
                    if (t.UpperChar != '<')
                        t.NextCharSkippingComments();
                }
            }
        }) << page;
        EXPECT_GT(tags, 0) << page;
        EXPECT_GT(texts, 0) << page;
        // ReadPos must reach the end of the document text, which shows tokenising went on to the
        // end of the page.
        EXPECT_GE(t.ReadPos(), int(t.DocumentText().size())) << page;
    }
}

// Feeds each sheet to DoStyle one byte at a time. ch holds byte 0, pos starts at 1, and the reader
// returns 0 past the end, so ch ending at 0 shows the whole sheet was read. A sheet containing any
// '{' must add at least one style.
TEST(RealPages, StyleSheetsParse) {
    const auto sheets = FilesWithExtension({".css"});
    if (sheets.empty())
        GTEST_SKIP() << "no documentation style sheets installed";
    for (const fs::path& sheet : sheets) {
        const std::string css = test::ReadFileBytes(sheet);
        TStyleList styles;
        styles.Initialize("Times New Roman", "Courier New", 12, 0, 0, 0, 0, true, 0, 5, 10);
        const int before = styles.Count();
        std::size_t pos = 1;
        char ch = css.empty() ? 0 : css[0];
        DoStyle(
            styles, ch, [&] { return pos < css.size() ? css[pos++] : char(0); }, sheet.parent_path().string(),
            true);
        EXPECT_EQ(ch, 0) << sheet << " stopped early at byte " << pos;
        if (css.find('{') != std::string::npos) {
            EXPECT_GT(styles.Count(), before) << sheet;
        }
    }
}

// The number of text sections in the tree.
int TextSections(const TCellBasic& cell) {
    int n = 0;
    // Searches each TBlock's MyCell at any depth. Items that are neither a section nor a block add
    // nothing.
    for (int i = 0; i < cell.Count(); ++i) {
        if (dynamic_cast<const TSection*>(cell[i]))
            ++n;
        else if (const auto* b = dynamic_cast<const TBlock*>(cell[i]))
            n += TextSections(*b->MyCell);
    }
    return n;
}

// One document is reused for every page. After each parse the root must hold one item and the
// property stack must be empty again, so every property set pushed was popped.
TEST(RealPages, PagesBuildIntoDocuments) {
    const auto pages = FilesWithExtension({".html", ".htm"});
    if (pages.empty())
        GTEST_SKIP() << "no documentation pages installed";
    test::TTestDocument d;
    for (const fs::path& page : pages) {
        d.Host.Folder = page.parent_path().string(); // linked style sheets load from there
        const std::string bytes = test::ReadFileBytes(page);
        ASSERT_NO_THROW(d.Parse(bytes)) << page;
        ASSERT_EQ(d.Root.Count(), 1) << page;
        // Documentation pages are mostly text: at least one section for every 2000 bytes.
        const int expected = std::max(1, static_cast<int>(bytes.size() / 2000));
        // Integer division: a 9000-byte page needs 4 sections, and a 1500-byte page, which gives
        // 0, still needs 1.
        EXPECT_GE(TextSections(d.Root), expected) << page;
        EXPECT_GE(d.Root.SectionCount, expected) << page;
        EXPECT_EQ(d.Parser.PropStack.Count(), 0) << page;
    }
}

// The HTML parts of a mail message, decoded (quoted-printable or base64), found without the mail
// library: a part whose headers name text/html runs to the next boundary line.
std::vector<std::string> HtmlBodies(const std::string& message) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // For each "text/html" found, the headers run from the blank line before it (or the start of
    // the message) to the blank line after it. The body runs from there to the next line starting
    // with "--", or to the end. The search resumes at the body's end, so one part is not found
    // twice.
    while ((pos = message.find("text/html", pos)) != std::string::npos) {
        const std::size_t headerEnd = message.find("\n\n", pos);
        const std::size_t headerStart = message.rfind("\n\n", pos);
        if (headerEnd == std::string::npos)
            break;
        const std::string headers =
            message.substr(headerStart == std::string::npos ? 0 : headerStart, headerEnd - headerStart);
        const std::size_t bodyStart = headerEnd + 2;
        std::size_t bodyEnd = message.find("\n--", bodyStart);
        if (bodyEnd == std::string::npos)
            bodyEnd = message.size();
        QByteArray body = QByteArray::fromStdString(message.substr(bodyStart, bodyEnd - bodyStart));
        const std::string lower = QString::fromStdString(headers).toLower().toStdString();
        // The encoding is chosen by finding "base64" or "quoted-printable" anywhere in the
        // lower-cased headers. Otherwise the body is kept as it is.
        if (lower.find("base64") != std::string::npos) {
            body = QByteArray::fromBase64(body);
        } else if (lower.find("quoted-printable") != std::string::npos) {
            QByteArray decoded;
            for (int i = 0; i < body.size(); ++i) {
                // An '=' before a line end is a soft break and is dropped. An '=' followed by two
                // more characters is read as a hex byte, so "=3D" gives '='.
                if (body[i] == '=' && i + 1 < body.size() && body[i + 1] == '\n') {
                    ++i;
                } else if (body[i] == '=' && i + 2 < body.size()) {
                    decoded += static_cast<char>(body.mid(i + 1, 2).toInt(nullptr, 16));
                    i += 2;
                } else {
                    decoded += body[i];
                }
            }
            body = decoded;
        }
        out.push_back(body.toStdString());
        pos = bodyEnd;
    }
    return out;
}

// Searches two fixture folders for .eml files. The error-code form of directory_iterator gives no
// entries for a missing folder instead of throwing. Each whole message is parsed as a page and
// then each HTML body on its own, and at least four bodies must be found in all.
TEST(RealPages, MailBodiesBuildIntoDocuments) {
    int bodies = 0;
    for (const char* folder : {"mail", "../fuzz/corpus/mail_message"}) {
        const fs::path dir = fs::path(test::FixturePath(folder));
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            if (entry.path().extension() != ".eml")
                continue;
            const std::string message = test::ReadFileBytes(entry.path());
            test::TTestDocument d;
            // The whole message as a page, and each HTML body on its own.
            ASSERT_NO_THROW(d.Parse(message)) << entry.path();
            for (const std::string& html : HtmlBodies(message)) {
                ASSERT_NO_THROW(d.Parse(html)) << entry.path();
                EXPECT_GT(TextSections(d.Root), 0) << entry.path();
                ++bodies;
            }
        }
    }
    EXPECT_GE(bodies, 4);
}

} // namespace
} // namespace kx
