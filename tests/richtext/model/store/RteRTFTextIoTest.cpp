/*
 * Checks how the text engine picks a reader or writer class and what a load or save leaves behind.
 * Under AUTO the content is sniffed, while a format name, a class name or a known file extension
 * decides before the content does. The fixture's Load, Save and Plain helpers drive the engine E,
 * and LastClassUsed names the class that ran. LastError is checked after each step: 0 on success,
 * 5 when the class choice fails or a load through the format choice fails, 6 after a direct load
 * through a reader, or the writer's own result.
 */
#include "richtext/model/store/RteRTFTextIo.h"

#include "IoTestSupport.h"
#include "richtext/model/store/SpecialText.h"
#include "richtext/model/store/TextHeader.h"
#include "support/TestSupport.h"

#include "platform/core/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kx {
namespace {

using test::LastClassUsed;
using test::SetText;
using test::TIoTest;
using test::TTestWriter;

// Runs the call and expects it to raise E with the message.
template <class E, class F> void ExpectError(F call, const char* message) {
    // ADD_FAILURE is reached only if the call returns normally. An exception of a type other than
    // E is not caught here, so gtest reports it as a failure of the test.
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const E& e) {
        // The message is compared exactly, so any rewording of the raised text fails the test.
        EXPECT_STREQ(e.what(), message);
    }
}

// ---- reader choice ----------------------------------------------------------------------------------------

struct TSniffCase {
    const char* Name;
    std::string Bytes;
    const char* Reader;
};

// Only the reader class changes from case to case. Each case loads into the fixture's engine and
// expects LastError to be 0.
TEST_F(TIoTest, AutoChoosesTheReaderByContent) {
    const char* rtf = "TTestRtfR";
    const char* html = "TTestHtmlR";
    const char* text = "TTestTextR";
    // These cases pin the sniffing rules. Blanks, tab, CR, LF and backspace before "{\rtf" are
    // skipped, and the mark is case-sensitive. HTML needs a bare tag, matched in any case, that
    // ends within the first 2000 bytes: 1994 'x' plus "<html>" ends at byte 2000 and is HTML,
    // while 1995 'x' plus the same tag ends at byte 2001 and is text. An attribute, a closing tag,
    // a NUL before the tag, or a CR or '<' inside it all give text.
    const TSniffCase cases[] = {
        {"blanks and a line feed before the mark", "  \n{\\rtf1 x}", rtf},
        {"tab, carriage return and backspace before the mark", "\t\r\b{\\rtf1 x}", rtf},
        {"blank between brace and backslash", "{ \\rtf1 x}", text},
        {"mark in upper case", "{\\RTF1 x}", text},
        {"bare html tag", "hello <html> world", html},
        {"p tag in upper case", "x<P>y", html},
        {"body tag in mixed case", "<BoDy>", html},
        {"bare b tag anywhere", std::string(1500, 'x') + "<b>", html},
        {"tag ending at byte 2000", std::string(1994, 'x') + "<html>", html},
        {"tag ending after byte 2000", std::string(1995, 'x') + "<html>", text},
        {"NUL before the tag", std::string("a\0<html>", 8), text},
        {"tag with an attribute", "<html lang=\"en\">", text},
        {"closing tag", "</p>", text},
        {"document type declaration", "<!DOCTYPE html>", text},
        {"carriage return inside a tag", "<ht\rml>", text},
        {"opening bracket inside a tag", "<<p>", text},
        {"nothing", "", text},
    };
    for (const TSniffCase& c : cases) {
        EXPECT_EQ(Load(c.Bytes), c.Reader) << c.Name;
        EXPECT_EQ(E.LastError, 0) << c.Name;
    }
}

TEST_F(TIoTest, SniffingStartsAtTheStreamPositionAndGivesItBack) {
    TStringStream s("junk{\\rtf1 x}");
    // Position 4 skips "junk". The reader then gets the stream from that same position, so the
    // sniffer rewinds to where it started, not to 0.
    s.SetPosition(4);
    E.LoadFromStream(s);
    EXPECT_EQ(LastClassUsed(), "TTestRtfR");
    EXPECT_EQ(Plain(), test::TTexts{U"{\\rtf1 x}"});
}

TEST_F(TIoTest, FormatNamesChooseTheReader) {
    // Format names match in any case and override the content. A registered class name selects
    // that class directly.
    EXPECT_EQ(Load("plain", "rtf"), "TTestRtfR");
    EXPECT_EQ(Load("{\\rtf1 x}", "Ansi"), "TTestTextR");
    EXPECT_EQ(Load("plain", "HTML"), "TTestHtmlR");
    EXPECT_EQ(Load("{\\rtf1 x}", "TTestHtmlR"), "TTestHtmlR");
    EXPECT_EQ(Load("plain", ""), "TTestTextR");
}

TEST_F(TIoTest, UnknownReaderRaisesAndLeavesTheDocument) {
    SetText(E, {{U"keep"}});
    E.TextLoadFormat = "TNoSuchReader";
    TStringStream s("new text");
    // An unknown class raises EClassNotFound, sets LastError to 5 and leaves the document
    // untouched.
    ExpectError<EClassNotFound>([&] { E.LoadFromStream(s); }, "Class TNoSuchReader not found");
    EXPECT_EQ(E.LastError, 5);
    EXPECT_EQ(Plain(), test::TTexts{U"keep"});
}

TEST_F(TIoTest, AWriterNamedForLoadingFailsQuietly) {
    SetText(E, {{U"keep"}});
    E.TextLoadFormat = "TTestTextW";
    TStringStream s("new text");
    // A writer class named for loading raises nothing, yet sets LastError to 5 and keeps the text.
    EXPECT_NO_THROW(E.LoadFromStream(s));
    EXPECT_EQ(E.LastError, 5);
    EXPECT_EQ(Plain(), test::TTexts{U"keep"});
}

TEST_F(TIoTest, FileExtensionDecidesBeforeTheContent) {
    test::TempDir dir;
    struct TFileCase {
        const char* Name;
        const char* Bytes;
        const char* Reader;
    } cases[] = {
        {"a.DoC", "plain words", "TTestRtfR"},
        {"b.doc", "plain words", "TTestRtfR"},
        {"c.txt", "{\\rtf1 x}", "TTestTextR"},
        {"d.Htm", "plain", "TTestHtmlR"},
        {"e.html", "plain", "TTestHtmlR"},
        // Without an extension, or with another one, the content decides: the rich-text preview
        // opens locked job files that way.
        {"job_rtf", "{\\rtf1 x}", "TTestRtfR"},
        {"job_txt", "plain", "TTestTextR"},
        {"f.dat", "<p>x", "TTestHtmlR"},
    };
    // .doc, .txt, .htm and .html pick the reader in any case, even against the content: c.txt
    // holding RTF loads as text.
    for (const TFileCase& c : cases) {
        test::WriteFileBytes(dir / c.Name, c.Bytes);
        // Clearing the engine, the format and the recorded class name stops a result from the
        // previous case from passing this one.
        E.Clear();
        E.TextLoadFormat = "AUTO";
        LastClassUsed().clear();
        E.LoadFromFile(dir / c.Name);
        EXPECT_EQ(LastClassUsed(), c.Reader) << c.Name;
        // After each load FileExtension is empty again, and LastFilePath holds the file's
        // directory with a trailing slash.
        EXPECT_EQ(E.FileExtension, "") << c.Name;
        EXPECT_EQ(E.LastFilePath, dir.Path().string() + "/") << c.Name;
    }
    // A format name is not overruled by the extension.
    E.Clear();
    // An explicit format name beats the .txt extension. A missing file raises EFOpenError.
    E.TextLoadFormat = "RTF";
    E.LoadFromFile(dir / "c.txt");
    EXPECT_EQ(LastClassUsed(), "TTestRtfR");
    EXPECT_THROW(E.LoadFromFile(dir / "missing.txt"), EFOpenError);
}

// ---- loading and inserting
// ----------------------------------------------------------------------------------

TEST_F(TIoTest, LoadingIntoAnEmptyDocumentReplacesItAndEndsAtTheEnd) {
    E.Header()->Title = "old title";
    // Loading into an empty document replaces it and clears the header's title.
    EXPECT_EQ(Load("ab\r\ncd", "ANSI"), "TTestTextR");
    EXPECT_EQ(Plain(), (test::TTexts{U"ab", U"cd"}));
    // The cursor ends after the last loaded character: paragraph 1, position 2, behind "cd".
    EXPECT_EQ(E.CPPar, Par(1));
    EXPECT_EQ(E.CPPos, 2);
    EXPECT_EQ(E.Header()->Title, "");
    EXPECT_EQ(E.LastError, 0);

    // While pasting the document's title stays; a one-shot flag keeps the cursor where the reader
    // left it.
    E.Clear();
    E.Header()->Title = "kept";
    // With Pasting set, the title survives. KeepCursorAfterLoad is reset by the load, and the
    // cursor stays at 0.
    E.Pasting = true;
    E.KeepCursorAfterLoad = true;
    TStringStream s("xy\nz");
    E.LoadFromStream(s);
    EXPECT_EQ(E.Header()->Title, "kept");
    EXPECT_FALSE(E.KeepCursorAfterLoad);
    EXPECT_EQ(E.CPPos, 0);
}

TEST_F(TIoTest, LoadingIntoTextInsertsAtTheCursorAndReplacesTheSelection) {
    SetText(E, {{U"xyz"}});
    E.CPPos = 2;
    // The selection runs from position 1 to position 2, covering "y".
    E.Mark_Selection(Par(0), Line(0, 0), 1, false, true);
    E.Mark_Selection(Par(0), Line(0, 0), 2, true, true);
    E.TextLoadFormat = "ANSI";
    TStringStream s("ab\ncd");
    E.LoadFromStream(s);
    // The selection is deleted once, then "ab\ncd" goes in at position 1, splitting "xz" into
    // "xab" and "cdz".
    EXPECT_EQ(E.DeleteSelectionCalls, 1);
    EXPECT_EQ(Plain(), (test::TTexts{U"xab", U"cdz"}));
    // Position 6 is x, a, b (3), plus 1 for the paragraph break, plus c, d (2).
    EXPECT_EQ(E.GetCpPosition(), 6); // behind "cd"
    EXPECT_EQ(E.LastError, 0);
}

TEST_F(TIoTest, BeforePasteEventCanRefuseTheLoadedText) {
    int calls = 0;
    // The event runs once for the load into the empty document and once for the insertion, each
    // time with a non-null first paragraph. Clearing doIt discards the loaded text in both cases.
    E.BeforePasteEvent = [&](TComponent*, bool& doIt, TParagraph* first) {
        ++calls;
        EXPECT_NE(first, nullptr);
        doIt = false;
    };
    Load("ab\ncd", "ANSI");
    EXPECT_TRUE(E.Empty());

    SetText(E, {{U"xy"}});
    TStringStream s("ab\ncd");
    E.LoadFromStream(s);
    EXPECT_EQ(Plain(), test::TTexts{U"xy"});
    EXPECT_EQ(calls, 2);
}

// A reader that stores some text and then fails.
class TFailingReader : public TRteTextReader {
public:
    std::string ClassName() const override { return "TTestFailingR"; }
    // Characters before '!' go to the base reader and are stored, so the failure happens after
    // part of the text is in.
    bool ParseChar(int ch) override {
        if (ch == '!')
            throw Exception("damaged input");
        return TRteTextReader::ParseChar(ch);
    }
};

TEST_F(TIoTest, AFailingReaderLeavesNoHalfLoadedText) {
    // Registering the class makes it selectable by its name through TextLoadFormat.
    RteRegisterClass<TFailingReader>();
    // Through the format choice the failure is quiet; a whole-document load is cleared again.
    EXPECT_EQ(Load("abc\ndef!ghi", "TTestFailingR"), "");
    EXPECT_EQ(E.LastError, 5);
    EXPECT_TRUE(E.Empty());

    // A direct call reports it; an insertion leaves the text as it was.
    SetText(E, {{U"keep"}});
    E.CPPos = 2;
    TFailingReader reader;
    TStringStream s("abc\ndef!ghi");
    // A direct call lets the exception through with LastError at 6, and the inserted part is
    // removed so "keep" remains.
    EXPECT_THROW(E.LoadFromStreamWithReader(&s, &reader), Exception);
    EXPECT_EQ(E.LastError, 6);
    EXPECT_EQ(Plain(), test::TTexts{U"keep"});
}

TEST_F(TIoTest, DirectLoadThroughAReaderLeavesLastErrorAtSix) {
    TRteTextReader reader;
    TStringStream s("ab");
    E.LoadFromStreamWithReader(&s, &reader);
    EXPECT_EQ(Plain(), test::TTexts{U"ab"});
    // LastError is 6 even after a successful direct load, and also with a null stream.
    EXPECT_EQ(E.LastError, 6);
    E.LoadFromStreamWithReader(nullptr, &reader);
    EXPECT_EQ(E.LastError, 6);
}

TEST_F(TIoTest, AStreamOfAnotherKindIsReadToWhereTheReaderStopped) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "t.txt", "12345ab\ncd");
    TFileStream file(dir / "t.txt", fmOpenRead);
    // Position 5 skips "12345". Afterwards the file stands at 10, the end of the 10-byte file.
    file.SetPosition(5);
    E.TextLoadFormat = "ANSI";
    E.LoadFromStream(file);
    EXPECT_EQ(Plain(), (test::TTexts{U"ab", U"cd"}));
    EXPECT_EQ(file.GetPosition(), 10);
}

// ---- writer choice and saving ---------------------------------------------------------------------------

TEST_F(TIoTest, AutoChoosesTheWriterByContent) {
    // An empty document is saved as empty output by the text writer.
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(LastClassUsed(), "TTestTextW");

    // An empty document with a header text, or with a style collection to write, is RTF.
    E.CreateSpecialText(rteraOnAllPages, true);
    // The insertion goes into the header text only while the work-on option is rteHeader.
    // Switching back makes the later steps act on the body.
    E.SetWorkOnOptions(rteHeader);
    E.InsertTextAtCP(U"head", E.ActAttr);
    E.SetWorkOnOptions(rteBody);
    Save();
    EXPECT_EQ(LastClassUsed(), "TTestRtfW");
    E.FreeSpecialTexts();
    E.StyleCollection = true;
    E.Header()->StoreOptions = TStoreOptions{soAllStylesInCollection};
    Save();
    EXPECT_EQ(LastClassUsed(), "TTestRtfW");
    // ... but not its selection, nor without the style table.
    TStringStream s;
    // Saving the selection does not count the style collection, and soNoStyleTable turns it off
    // for whole saves too.
    E.SaveSelectionToStream(s);
    EXPECT_EQ(LastClassUsed(), "TTestTextW");
    E.Header()->StoreOptions.Include(soNoStyleTable);
    Save();
    EXPECT_EQ(LastClassUsed(), "TTestTextW");

    SetText(E, {{U"ab"}, {U"c"}});
    // Non-empty text under AUTO is written as RTF. After SetMemoryFormat(fmPlainText) it is
    // written as plain text, with CRLF between paragraphs.
    EXPECT_EQ(Save(), "{\\rtf1 ab\r\nc}");
    EXPECT_EQ(E.LastError, 0);
    E.SetMemoryFormat(fmPlainText);
    EXPECT_EQ(Save(), "ab\r\nc");
}

TEST_F(TIoTest, FormatNamesAndExtensionsChooseTheWriter) {
    SetText(E, {{U"ab"}});
    const std::pair<const char*, const char*> names[] = {
        {"ansi", "TTestTextW"}, {"Html", "TTestHtmlW"}, {"RTF", "TTestRtfW"}, {"TTestHtmlW", "TTestHtmlW"}};
    for (const auto& [format, writer] : names) {
        E.TextSaveFormat = format;
        Save();
        EXPECT_EQ(LastClassUsed(), writer) << format;
    }

    test::TempDir dir;
    const std::pair<const char*, const char*> files[] = {
        {"a.HTM", "TTestHtmlW"}, {"b.doc", "TTestRtfW"}, {"c.Txt", "TTestTextW"}, {"d", "TTestRtfW"}};
    E.TextSaveFormat = "AUTO";
    // A file without an extension ("d") gets RTF. SavingToFile, SaveFileName and FileExtension are
    // reset after each save.
    for (const auto& [name, writer] : files) {
        E.SaveToFile(dir / name);
        EXPECT_EQ(LastClassUsed(), writer) << name;
        EXPECT_FALSE(E.SavingToFile);
        EXPECT_EQ(E.SaveFileName, "");
        EXPECT_EQ(E.FileExtension, "");
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "c.Txt"), "ab");
    E.TextSaveFormat = "ANSI";
    // The ANSI format name beats the .rtf extension, so the file holds plain "ab".
    E.SaveToFile(dir / "e.rtf");
    EXPECT_EQ(test::ReadFileBytes(dir / "e.rtf"), "ab");
}

TEST_F(TIoTest, UnknownOrWrongWriterClassesReachTheCaller) {
    SetText(E, {{U"ab"}});
    E.TextSaveFormat = "TNoSuchWriter";
    TStringStream s;
    ExpectError<EClassNotFound>([&] { E.SaveToStream(s); }, "Class TNoSuchWriter not found");
    EXPECT_EQ(E.LastError, 5);
    E.TextSaveFormat = "TTestTextR";
    // A reader class named for saving raises "Incorrect IO Class". Both failures set LastError to
    // 5 and write nothing.
    ExpectError<Exception>([&] { E.SaveToStream(s); }, "Incorrect IO Class :TTestTextR");
    EXPECT_EQ(E.LastError, 5);
    EXPECT_EQ(s.DataString(), "");
}

TEST_F(TIoTest, SavingReportsTheWritersResultAndHandsItTheSettings) {
    SetText(E, {{U"ab"}});
    E.TextSaveFormat = "ANSI";
    // The writer's result, set here to 3, becomes LastError.
    TTestWriter::NextResult() = 3;
    Save();
    EXPECT_EQ(E.LastError, 3);

    TTestWriter writer("w", "", "");
    TStringStream s;
    E.HTMLFilePath = "/tmp/x/";
    E.HideInsertpoints = true;
    E.Header()->StoreOptions = TStoreOptions{soNoNULLChar};
    // Before running the writer, the engine hands it itself, the first paragraph, the insert-point
    // and NUL-character options, the HTML path and whether the text is empty, and calls its init
    // once.
    EXPECT_EQ(E.SaveToStreamWithWriter(s, &writer), 0);
    EXPECT_EQ(writer.FMemo(), &E);
    EXPECT_EQ(writer.StartPar, E.FirstPar);
    EXPECT_EQ(writer.EndPar, nullptr);
    EXPECT_TRUE(writer.HideInsertpoints);
    EXPECT_TRUE(writer.NoNullChar);
    EXPECT_FALSE(writer.TextIsEmpty);
    EXPECT_EQ(writer.HTMLFilePath, "/tmp/x/");
    EXPECT_EQ(writer.InitCalls, 1);
    // A null writer yields 5.
    EXPECT_EQ(E.SaveToStreamWithWriter(s, nullptr), 5);
}

TEST_F(TIoTest, SavingIntoAMemoryStreamEndsItAfterTheText) {
    SetText(E, {{U"ab"}});
    E.TextSaveFormat = "ANSI";
    TStringStream s("0123456789");
    // Writing "ab" from position 3 truncates the stream there: "012" plus "ab", and the old tail
    // is gone.
    s.SetPosition(3);
    E.SaveToStream(s);
    EXPECT_EQ(s.DataString(), "012ab");
}

TEST_F(TIoTest, SelectionAndSectionsAreSavedInDocumentOrder) {
    SetText(E, {{U"abc"}, {U"def"}});
    E.TextSaveFormat = "ANSI";
    // Made from the end backwards.
    E.SelPar1 = Par(1);
    E.SelLine1 = Line(1, 0);
    E.SelPos1 = 2;
    E.SelPar2 = Par(0);
    E.SelLine2 = Line(0, 0);
    E.SelPos2 = 1;
    E.SelReversed = true;
    TStringStream s;
    E.SaveSelectionToStream(s);
    EXPECT_EQ(s.DataString(), "bc\r\nde");
    EXPECT_EQ(E.LastError, 0);

    TStringStream t;
    // A null paragraph at one end lets the section run from the start of the text or to its end,
    // as the outputs "ab" and "ef" show.
    E.SaveSectionToStream("ANSI", nullptr, Par(0), nullptr, Line(0, 0), 0, 2, t);
    EXPECT_EQ(t.DataString(), "ab");
    TStringStream u;
    E.SaveSectionToStream("ANSI", Par(1), nullptr, Line(1, 0), nullptr, 1, 0, u);
    EXPECT_EQ(u.DataString(), "ef");

    E.SelPar1 = E.SelPar2 = nullptr;
    TStringStream none;
    // With no selection, nothing is written and LastError stays 0.
    E.SaveSelectionToStream(none);
    EXPECT_EQ(none.DataString(), "");
    EXPECT_EQ(E.LastError, 0);
}

TEST_F(TIoTest, DefaultFontsAreTheMostUsedLowerOnTies) {
    SetText(E, {{U"abcdef"}});
    const int fonts[] = {3, 3, 2, 2, 5, 1};
    const int sizes[] = {12, 10, 12, 10, 10, 8};
    for (int i = 0; i < 6; ++i) {
        Line(0, 0)->Attrs[std::size_t(i)].Font = std::uint8_t(fonts[i]);
        Line(0, 0)->Attrs[std::size_t(i)].Size = std::uint8_t(sizes[i]);
    }
    TTestWriter writer("w", "", "");
    writer.CalcDefaults = true;
    // Counting per character, fonts 2 and 3 are used twice each and the tie goes to the lower, 2.
    // Size 10 is used three times and wins outright.
    E.CalculateDefaultFontsAndCheckColors(&writer);
    EXPECT_EQ(writer.DefaultFont, 2);
    EXPECT_EQ(writer.DefaultSize, 10);

    // In 256-colour mode only the colours in use stay marked.
    E.Use256Colors = true;
    Line(0, 0)->Attrs[0].TextColorNo = 40;
    // In 256-colour mode only colour 40, which a character uses, is marked; 41 is not.
    E.CalculateDefaultFontsAndCheckColors(&writer);
    EXPECT_TRUE(E.Header()->ColorTable[40].Used);
    EXPECT_FALSE(E.Header()->ColorTable[41].Used);
}

// ---- the "Data" property ---------------------------------------------------------------------------------

TEST_F(TIoTest, DataPropertyIsRtfFollowedByAZeroWord) {
    bool hasData = true;
    auto define = [&](const std::string& name, const std::function<void(TStream&)>&,
                      const std::function<void(TStream&)>&, bool has) {
        EXPECT_EQ(name, "Data");
        hasData = has;
    };
    // The callback records the has flag. An empty document stores no Data property.
    E.DefineProperties(define);
    EXPECT_FALSE(hasData);

    SetText(E, {{U"ab cd"}});
    E.DefineProperties(define);
    EXPECT_TRUE(hasData);
    TStringStream data;
    E.WriteData(data);
    // The RTF text is 13 bytes, followed by four zero bytes, 17 in all.
    EXPECT_EQ(data.DataString(), std::string("{\\rtf1 ab cd}\0\0\0\0", 17));

    // Read back by the engine's RTF reader.
    DefaultReaderWriter.RTFReader = Saved.RTFReader;
    test::TIoTestEngine other;
    SetText(other, {{U"old"}});
    data.SetPosition(0);
    other.ReadData(data);
    EXPECT_EQ(test::Text(other), "ab cd");
    EXPECT_FALSE(other.ReadingFormData);
    EXPECT_EQ(test::CheckStore(other), "");
}

} // namespace
} // namespace kx
