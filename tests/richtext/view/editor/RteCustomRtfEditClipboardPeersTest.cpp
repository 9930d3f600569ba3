// The clipboard's rich text and HTML against LibreOffice Writer: what the editor copies opens in
// Writer with its text and bold, and what Writer writes as rich text and as HTML (the formats it
// offers on the clipboard) pastes into the editor with its text and bold. Skipped without
// LibreOffice. Set KX_TEST_SHOTS to a folder to keep a picture of the editor after the pastes.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kx {
namespace {

class TClipboardPeers : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::RunTool("soffice", {"--version"}).ExitCode != 0)
            GTEST_SKIP() << "LibreOffice is not installed";
        Parent.resize(520, 240);
        E.SetParentWidget(&Parent);
        E.SetBounds(0, 0, 500, 220);
        Parent.show();
        E.HandleNeeded();
        QApplication::processEvents();
    }
    // LibreOffice converts a file into the folder; the result's path.
    std::string Convert(const std::string& file, const std::string& to, const std::string& ext,
                        const std::string& inFilter = {}) {
        std::vector<std::string> args = {"-env:UserInstallation=file://" + (Dir / "profile"), "--headless"};
        if (!inFilter.empty())
            args.push_back("--infilter=" + inFilter);
        args.insert(args.end(), {"--convert-to", to, "--outdir", Dir / "out", file});
        EXPECT_EQ(test::RunTool("soffice", args).ExitCode, 0);
        const std::string stem = std::filesystem::path(file).stem().string();
        return Dir / ("out/" + stem + "." + ext);
    }
    // Whether every character of the word, wherever it first stands in the text, is bold.
    bool Bold(const std::u32string& word) {
        for (TParagraph* p = E.GetFirstPar(); p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next) {
                const std::u32string s(l->Chars.data(), l->Len);
                const std::size_t at = s.find(word);
                if (at == std::u32string::npos || !l->HasAttrs())
                    continue;
                for (std::size_t i = at; i < at + word.size(); ++i)
                    if (!l->Attrs[i].Style.Has(afsBold))
                        return false;
                return true;
            }
        return false;
    }

    test::TempDir Dir;
    QWidget Parent;
    TRteRichText E;
};

TEST_F(TClipboardPeers, WriterOpensWhatTheEditorCopies) {
    E.SetLoadFormat("RTF");
    E.SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Plain \\b bold\\b0  text\\par second line}");
    E.SetSelPosLen(0, 0xFFFFFF);
    E.CopyToClipboard();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat("text/rtf"));
    EXPECT_EQ(mime->text(), "Plain bold text\r\nsecond line");
    const QByteArray rtf = mime->data("text/rtf");
    test::WriteFileBytes(Dir / "clip.rtf", rtf.toStdString());
    // Writer wraps its HTML lines: line ends count as blanks.
    std::string html = test::ReadFileBytes(Convert(Dir / "clip.rtf", "html", "html"));
    std::replace(html.begin(), html.end(), '\n', ' ');
    EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("second line"), std::string::npos);
}

TEST_F(TClipboardPeers, TheEditorPastesWhatWriterCopies) {
    test::WriteFileBytes(Dir / "writer.html",
                         "<html><body><p>Hello <b>strong</b> world</p><p>Second paragraph</p></body></html>");
    const std::string rtf =
        test::ReadFileBytes(Convert(Dir / "writer.html", "rtf", "rtf", "HTML (StarWriter)"));
    const std::string html = test::ReadFileBytes(
        Convert(Dir / "writer.html", "html:HTML (StarWriter)", "html", "HTML (StarWriter)"));
    ASSERT_NE(rtf.find("{\\rtf"), std::string::npos);
    ASSERT_NE(html.find("strong"), std::string::npos);
    for (bool viaHtml : {false, true}) {
        SCOPED_TRACE(viaHtml ? "HTML" : "RTF");
        E.Clear();
        if (viaHtml)
            E.ClipboardOptions.Include(rtecoPasteHTMLWhenAvailable);
        auto mime = std::make_unique<QMimeData>();
        mime->setData("text/rtf", QByteArray::fromStdString(rtf));
        mime->setData("text/html", QByteArray::fromStdString(html));
        mime->setText("Hello strong world\nSecond paragraph");
        QGuiApplication::clipboard()->setMimeData(mime.release());
        E.PasteFromClipboard();
        const std::u32string text = E.GetTextBuf();
        EXPECT_NE(text.find(U"Hello strong world"), std::u32string::npos);
        EXPECT_NE(text.find(U"Second paragraph"), std::u32string::npos);
        EXPECT_TRUE(Bold(U"strong"));
        EXPECT_FALSE(Bold(U"Hello"));
        if (const QByteArray shots = qgetenv("KX_TEST_SHOTS"); !shots.isEmpty()) {
            E.Refresh();
            QApplication::processEvents();
            E.Window()->grab().save(QString::fromUtf8(shots) +
                                    (viaHtml ? "/paste-html.png" : "/paste-rtf.png"));
        }
    }
}

} // namespace
} // namespace kx
