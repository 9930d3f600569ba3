// Mail merge: the fields of a document get their contents from the application's handler as text,
// RTF, HTML or objects, with the handler's flags deciding about blanks, paragraphs, deletion, old
// contents and aborting, and the merge-copy counter copying stretches of text out.
#include "IoTestSupport.h"
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/store/ParObject.h"
#include "richtext/model/store/RteMMInsertTextContents.h"

#include "platform/core/Component.h"
#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace {

using test::SetText;

// The character Build puts at each insert point; Doc tells insert points by their style and prints
// "@" with the field number, so this character never shows in Doc's output.
constexpr char32_t FieldMark = U'\u00AB';

// Each test fills Fields with per-name handlers; the engine's single merge handler, set in SetUp,
// records every name asked in Asked and runs the matching entry, if any.
class Merge : public test::TStoreTestOf<test::TIoTestEngine> {
protected:
    void SetUp() override {
        // The engine must pass its owner as the sender.
        E.OnMailMergeGetText = [this](TComponent* sender, const std::string& name,
                                      TRteMMInsertTextContents& c) {
            EXPECT_EQ(sender, E.Owner());
            // The name is recorded before the lookup, so Asked also lists names that have no entry
            // in Fields.
            Asked.push_back(name);
            auto it = Fields.find(name);
            // A name with no entry leaves the contents as the engine made them.
            if (it != Fields.end())
                it->second(c);
        };
    }

    // Paragraphs in a small notation: "@n" is the insert point of field n (named "Fn"), "[...]" the
    // automatic text after it, "~" a character with a page-break line.
    void Build(const std::vector<std::u32string>& pars) {
        std::vector<std::vector<std::u32string>> text;
        std::vector<std::vector<TAttr>> attrs;
        for (const std::u32string& p : pars) {
            std::u32string chars;
            std::vector<TAttr> as;
            int field = 0;
            bool automatic = false;
            for (std::size_t i = 0; i < p.size(); ++i) {
                TAttr a = E.ActAttr;
                if (p[i] == U'@') {
                    // Only the one digit after '@' is read, so fields 1 to 9 can be written,
                    // matching the nine names registered below.
                    field = int(p[++i] - U'0');
                    a.Style.Include(afsIsInsertpoint);
                    a.ObjectNo = std::uint16_t(field);
                    chars += FieldMark;
                    as.push_back(a);
                    continue;
                }
                // The brackets are markers only and add no character.
                if (p[i] == U'[' || p[i] == U']') {
                    automatic = p[i] == U'[';
                    continue;
                }
                // Automatic characters take the number of the last field seen in this paragraph;
                // field starts at 0 in each paragraph, so a "[" before any "@" gives ObjectNo 0.
                if (automatic) {
                    a.Style.Include(afsAutomatic);
                    a.ObjectNo = std::uint16_t(field);
                }
                chars += p[i];
                as.push_back(a);
            }
            // Each paragraph goes to SetText as a single line, so the attributes can be copied
            // over the first line's Attrs afterwards, one per character.
            text.push_back({chars});
            attrs.push_back(as);
        }
        SetText(E, text);
        for (std::size_t n = 0; n < attrs.size(); ++n)
            std::copy(attrs[n].begin(), attrs[n].end(), Par(int(n))->FirstLine->Attrs.begin());
        // Registers F1 to F9 with the commands "cmd 1" to "cmd 9"; TheHandlerSeesTheField expects
        // "cmd 2" as the Command of F2.
        for (int i = 1; i <= 9; ++i)
            E.InsertPointList->AddCom("F" + std::to_string(i), "cmd " + std::to_string(i), nullptr);
        // Reformatted after the attributes are set, so the lines match the changed styles.
        E.ReformatText(true);
    }

    // The paragraphs in the same notation; objects as "<obj>".
    std::vector<std::u32string> Doc() const {
        std::vector<std::u32string> r;
        for (TParagraph* p = E.FirstPar; p; p = p->Next) {
            std::u32string s;
            // open tracks whether the last character was automatic, across all lines of the
            // paragraph; a bracket is written at each change, so plain, automatic, automatic,
            // plain gives "a[bc]d".
            bool open = false;
            for (TLine* l = p->FirstLine; l; l = l->Next)
                for (int i = 0; i < l->Len; ++i) {
                    const TAttr& a = l->Attrs[std::size_t(i)];
                    const bool automatic = a.Style.Has(afsAutomatic);
                    if (automatic != open)
                        s += automatic ? U"[" : U"]";
                    open = automatic;
                    if (a.Style.Has(afsIsInsertpoint))
                        s += U"@" + Utf8ToUtf32(std::to_string(a.ObjectNo));
                    else if (a.Style.Has(afsIsObject))
                        s += U"<obj>";
                    else
                        s += l->Chars[std::size_t(i)];
                }
            // Each paragraph is closed on its own, so an automatic run over two paragraphs shows
            // as "X@1[One]" and "[Two]Y".
            if (open)
                s += U"]";
            r.push_back(s);
        }
        return r;
    }

    // A field that gives a text with flags.
    void Give(const std::string& name, const std::string& text, std::uint16_t flags = 0) {
        // Text and flags are copied into the handler; the flags are or-ed in after SetStringValue,
        // so bits already in c.Flags stay.
        Fields[name] = [text, flags](TRteMMInsertTextContents& c) {
            c.SetStringValue(text);
            c.Flags |= flags;
        };
    }

    // Handlers by field name, such as "F1"; tests replace entries between merges.
    std::map<std::string, std::function<void(TRteMMInsertTextContents&)>> Fields;
    std::vector<std::string> Asked;
};

using TDoc = std::vector<std::u32string>;

TEST_F(Merge, TextContentsReplaceTheOldContents) {
    struct TCase {
        const char* Name;
        TDoc Before;
        std::string Text;
        std::uint16_t Flags;
        TDoc After;
    };
    const TCase cases[] = {
        {"plain text", {U"Dear @1[old], hi"}, "Smith", 0, {U"Dear @1[Smith], hi"}},
        {"no old contents", {U"@1 end"}, "x", 0, {U"@1[x] end"}},
        {"CR LF becomes a line break", {U"@1[old]"}, "A\r\nB", 0, {U"@1[A\nB]"}},
        {"a last CR is dropped", {U"@1"}, "A\r", 0, {U"@1[A]"}},
        {"empty text empties the field", {U"a@1[old]b"}, "", 0, {U"a@1b"}},
        {"trimmed", {U"@1"}, " \r\n A B \r\n", rtemmTrim, {U"@1[A B]"}},
        {"blanks after the field dropped", {U"@1[x] \t y"}, "v", rtemmDropBlanks, {U"@1[v]y"}},
        {"blanks after the field kept", {U"@1[x] \t y"}, "v", 0, {U"@1[v] \t y"}},
        {"UTF-8", {U"@1"}, "\xC3\xA4\xE2\x82\xAC", 0, {U"@1[\u00E4\u20AC]"}},
        {"two fields", {U"@1[a]-@1[b]"}, "z", 0, {U"@1[z]-@1[z]"}},
    };
    // Each case rebuilds the document and replaces the handler of F1, so no case sees the contents
    // of the one before.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Build(c.Before);
        Give("F1", c.Text, c.Flags);
        E.MergeText();
        EXPECT_EQ(Doc(), c.After);
        // Busy must be cleared once the merge ends.
        EXPECT_FALSE(E.Busy);
    }
}

TEST_F(Merge, TheHandlerSeesTheField) {
    Build({U"x @2[old ", U"more]"});
    // The field's old contents end at the paragraph end; with the field-end flag they would not.
    Par(0)->FirstLine->Attrs[6].Style.Include(afsBold);
    std::vector<std::string> seen;
    Fields["F2"] = [&](TRteMMInsertTextContents& c) {
        seen = {c.FieldName,
                c.Command,
                std::to_string(c.FieldNumber),
                Utf32ToUtf8(std::u32string(1, c.FieldChar)),
                c.GetOldText(),
                c.GetOldIsPlain() ? "plain" : "mixed"};
        EXPECT_TRUE(c.GetAttr().Style.Has(afsIsInsertpoint));
        EXPECT_EQ(c.GetAttr().ObjectNo, 2);
        EXPECT_EQ(c.Text, &E);
        const std::string rtf = c.GetOldRTFText();
        EXPECT_TRUE(rtf.starts_with("{\\rtf1"));
        EXPECT_NE(rtf.find("old"), std::string::npos);
        EXPECT_EQ(rtf.find("more"), std::string::npos);
        // KeepOld leaves the document as it was; "more" comes back plain because Build's "]"
        // closed no characters in that paragraph.
        c.Flags |= rtemmKeepOld;
    };
    E.MergeText();
    EXPECT_EQ(seen, (std::vector<std::string>{"F2", "cmd 2", "2", "\u00AB", "old ", "mixed"}));
    EXPECT_EQ(Doc(), (TDoc{U"x @2[old ]", U"more"}));
}

TEST_F(Merge, ContentsUpToTheFieldEndAcrossParagraphs) {
    Build({U"a@1old", U"text\u00BBrest", U"next"});
    std::string old;
    Fields["F1"] = [&](TRteMMInsertTextContents& c) {
        c.Flags |= rtemmToFieldEnd;
        old = c.GetOldText();
        c.SetStringValue("new");
    };
    E.MergeText();
    // The old contents span two paragraphs, joined by CR LF; the replacement joins them, keeping
    // the text from the field end on.
    EXPECT_EQ(old, "old\r\ntext");
    EXPECT_EQ(Doc(), (TDoc{U"a@1[new]\u00BBrest", U"next"}));
}

TEST_F(Merge, TheFieldFilterAndKeptFields) {
    Build({U"@1[a] @2[b] @3[c]"});
    Give("F1", "A");
    Give("F2", "B");
    Give("F3", "C");
    // Only field 2 is merged and asked; fields 1 and 3 keep their contents.
    E.MergeFieldNumber = 2;
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"@1[a] @2[B] @3[c]"}));
    EXPECT_EQ(Asked, (std::vector<std::string>{"F2"}));

    // A field that keeps its old contents keeps everything up to the next field.
    E.MergeFieldNumber = 0;
    Asked.clear();
    Fields["F2"] = [](TRteMMInsertTextContents& c) { c.Flags |= rtemmKeepOld; };
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"@1[A] @2[B] @3[C]"}));
    EXPECT_EQ(Asked, (std::vector<std::string>{"F1", "F2", "F3"}));
}

TEST_F(Merge, DeletingParagraphsThatBecameEmpty) {
    Build({U"@1[old]", U"@2[x]", U"keep"});
    // With DeleteEmpty the paragraph of F1 goes once its contents are gone; F2, without the flag,
    // leaves its paragraph with only the insert point.
    Give("F1", "", rtemmDeleteEmpty);
    Give("F2", "");
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"@2", U"keep"}));
    // A paragraph with text left, and the last paragraph, stay.
    Build({U"a@1", U"@1"});
    Give("F1", "", rtemmDeleteEmpty);
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"a@1", U"@1"}));
}

TEST_F(Merge, AbortKeepsTheRestAsItWas) {
    Build({U"@1[a] x @2[b] @1[c]", U"@3[d]"});
    Give("F1", "A");
    Fields["F2"] = [](TRteMMInsertTextContents& c) {
        c.SetStringValue("never");
        // The value set before aborting is not used; F1's merge before it stays, while the second
        // F1 and F3 are never asked.
        c.Flags |= rtemmAbort;
    };
    Give("F3", "D");
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"@1[A] x @2[b] @1[c]", U"@3[d]"}));
    EXPECT_EQ(Asked, (std::vector<std::string>{"F1", "F2"}));
}

TEST_F(Merge, CopyingTextOut) {
    Build({U"A@1[x]B", U"C", U"D@2[y]E", U"F"});
    // F1 turns copying off and F2 turns it on again, so everything from field 1 up to field 2 is
    // left out and "A" joins "@2[Z]E".
    Fields["F1"] = [this](TRteMMInsertTextContents&) { E.MergeCopyText(false); };
    Fields["F2"] = [this](TRteMMInsertTextContents& c) {
        E.MergeCopyText(true);
        E.MergeCopyText(true); // never below 0
        c.SetStringValue("Z");
    };
    E.MergeCopyCount = 5; // every merge starts with the counter at 0
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"A@2[Z]E", U"F"}));
    // The two calls that turn copying on leave the counter at 0, not below.
    EXPECT_EQ(E.MergeCopyCount, 0);
}

TEST_F(Merge, HtmlIsRecognisedOnlyInLowerCase) {
    test::RegisterTestIoClasses();
    const TDefaultReaderWriter saved = DefaultReaderWriter;
    DefaultReaderWriter.HTMLReader = "TTestHtmlR"; // a plain-text reader that notes its use
    for (const auto& [text, reader, after] :
         {std::tuple{"<html>x", "TTestHtmlR", U"@1[<html>x]"}, std::tuple{"<HTML>x", "", U"@1[<HTML>x]"},
          std::tuple{"<p>y", "TTestHtmlR", U"@1[<p>y]"}}) {
        SCOPED_TRACE(text);
        Build({U"@1"});
        test::LastClassUsed().clear();
        // Only the "<p>" case gets rtemmHTML; the other two rely on recognition of the leading
        // tag.
        Give("F1", text, std::string(text).starts_with("<p>") ? rtemmHTML : 0);
        E.MergeText();
        // An empty name means no reader ran for "<HTML>"; the text went in as it was.
        EXPECT_EQ(test::LastClassUsed(), reader);
        EXPECT_EQ(Doc(), TDoc{after});
    }
    // The global reader setting is put back so later tests see the default.
    DefaultReaderWriter = saved;
}

TEST_F(Merge, RtfContentsAndParagraphProperties) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc One\\par\\pard\\qc Two\\par}";
    struct TCase {
        std::uint16_t Flags;
        TParAlign First, Second;
    };
    // Contents' centred paragraphs: without flags both are centred; KeepParProps keeps the field
    // paragraph's left alignment for the first; adding GiveParProps gives it to the second as
    // well.
    for (TCase c : {TCase{0, paralCenter, paralCenter}, TCase{rtemmKeepParProps, paralLeft, paralCenter},
                    TCase{rtemmKeepParProps | rtemmGiveParProps, paralLeft, paralLeft}}) {
        SCOPED_TRACE(c.Flags);
        Build({U"X@1Y", U"after"});
        Give("F1", rtf, c.Flags);
        E.MergeText();
        // ASSERT so that Par(1) below exists.
        ASSERT_EQ(Doc(), (TDoc{U"X@1[One]", U"[Two]Y", U"after"}));
        EXPECT_EQ(Par(0)->Align, c.First);
        EXPECT_EQ(Par(1)->Align, c.Second);
        // The paragraph the contents started is marked automatic as a whole.
        EXPECT_TRUE(Par(1)->Attr.Style.Has(afsAutomatic));
    }
    // Merged again, the contents that spread over two paragraphs go, and the paragraphs join.
    Give("F1", "Z");
    E.MergeText();
    EXPECT_EQ(Doc(), (TDoc{U"X@1[Z]Y", U"after"}));

    // In a table cell the contents stay in the cell, a line break between their paragraphs.
    Build({U"@1"});
    // Marks the paragraph as a table cell; the next line sets up its table object.
    Par(0)->Props.Include(paprIsTable);
    E.GetParObjectTable(Par(0))->CellWidthShare = 255;
    Give("F1", rtf);
    E.MergeText();
    EXPECT_EQ(Doc(), TDoc{U"@1[One\nTwo]"});
}

TEST_F(Merge, ObjectsAndOtherComponentsAsContents) {
    Build({U"a@1[x]b"});
    // A picture of 500 by 300 twips; the check below finds its width in the list entry.
    auto* picture = new TRteObject(nullptr);
    picture->WidthTW = 500;
    picture->HeightTW = 300;
    Fields["F1"] = [&](TRteMMInsertTextContents& c) {
        c.SetObj(picture);
        // SetObj sets rtemmObject by itself.
        EXPECT_TRUE(c.Flags & rtemmObject);
    };
    E.MergeText();
    EXPECT_EQ(Doc(), TDoc{U"a@1[<obj>]b"});
    ASSERT_EQ(E.TextObjList.size(), 1u);
    EXPECT_EQ(E.TextObjList.front().Obj, picture);
    EXPECT_EQ(E.TextObjList.front().WidthTW, 500);
    // Index 2 follows 'a' and the field mark: the object character.
    const TAttr objectAttr = Par(0)->FirstLine->Attrs[2];
    EXPECT_EQ(objectAttr.Style, (TWrtStyles{afsAutomatic, afsIsObject}));
    // The character's ObjectNo is the number of the list entry.
    EXPECT_EQ(objectAttr.ObjectNo, E.TextObjList.front().Number);

    // The next merge shows the handler the object among the old contents.
    TRteObjectBase* seen = nullptr;
    TComponent edit(nullptr); // a control: its text
    edit.setProperty("Text", QString("typed"));
    Fields["F1"] = [&](TRteMMInsertTextContents& c) {
        // FieldObject holds the object found in the old contents.
        seen = c.FieldObject;
        c.SetObj(&edit);
    };
    E.MergeText();
    EXPECT_EQ(seen, picture);
    EXPECT_EQ(Doc(), TDoc{U"a@1[typed]b"});

    // Another text engine gives what it saves in its own format.
    test::TIoTestEngine other;
    SetText(other, {{U"from"}, {U"engine"}});
    // The text is taken as saved in this format; its two paragraphs arrive as one line break.
    other.TextSaveFormat = "ANSI";
    Fields["F1"] = [&](TRteMMInsertTextContents& c) { c.SetObj(&other); };
    E.MergeText();
    EXPECT_EQ(Doc(), TDoc{U"a@1[from\nengine]b"});
}

TEST_F(Merge, ContentsFromAStream) {
    Build({U"@1"});
    Fields["F1"] = [](TRteMMInsertTextContents& c) {
        TStringStream s("streamed");
        s.SetPosition(3); // the whole stream counts
        c.LoadTextFromStream(s);
        EXPECT_STREQ(c.Contents(), "streamed");
        // Stream contents are not kept in StringValue.
        EXPECT_TRUE(c.StringValue.empty());
    };
    E.MergeText();
    EXPECT_EQ(Doc(), TDoc{U"@1[streamed]"});
}

TEST_F(Merge, AskingWithoutChanging) {
    Build({U"@1[a] @2[b]", U"@1[c]"});
    Give("F1", "X");
    Give("F2", "Y");
    // An empty name asks every field in document order, each occurrence of F1 again.
    E.MergeTextNoChange("");
    EXPECT_EQ(Asked, (std::vector<std::string>{"F1", "F2", "F1"}));
    Asked.clear();
    // The name is matched without regard to case.
    E.MergeTextNoChange("f1");
    EXPECT_EQ(Asked, (std::vector<std::string>{"F1", "F1"}));
    Asked.clear();
    E.MergeTextNoChange("unknown");
    EXPECT_TRUE(Asked.empty());
    Fields["F1"] = [](TRteMMInsertTextContents& c) { c.Flags |= rtemmAbort; };
    // An abort makes the paragraph walk return false; in the whole walk below it stops at the
    // second paragraph's F1.
    EXPECT_FALSE(E.MergeParagraphNoChange(Par(0), -1));
    E.MergeTextNoChange("");
    EXPECT_EQ(Asked, (std::vector<std::string>{"F1", "F1"}));
    // Asking never changes the document.
    EXPECT_EQ(Doc(), (TDoc{U"@1[a] @2[b]", U"@1[c]"}));
}

TEST_F(Merge, NothingWithoutHandlerOrWhileBusyOrInPlainText) {
    Build({U"@1[a]"});
    Give("F1", "X");
    // While Busy the merge asks nothing.
    E.Busy = true;
    E.MergeText();
    E.Busy = false;
    auto handler = E.OnMailMergeGetText;
    E.OnMailMergeGetText = nullptr;
    E.MergeText();
    E.MergeTextNoChange("");
    E.OnMailMergeGetText = handler;
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Doc(), TDoc{U"@1[a]"});
    // Plain memory format holds no fields: the walk ends at once.
    E.SetMemoryFormat(fmPlainText);
    bool empty = true;
    TParagraph* p = E.FirstPar;
    EXPECT_FALSE(E.MergeParagraph(p, empty));
    EXPECT_FALSE(empty);
}

TEST_F(Merge, AFailingHandlerLeavesTheParagraphAsItWas) {
    Build({U"a@1[old]b", U"@2"});
    // With a page break on the first paragraph, MergePageStarts is 1 after the failed merge.
    Par(0)->Props.Include(paprNewPage);
    Give("F2", "two");
    Fields["F1"] = [](TRteMMInsertTextContents& c) {
        c.SetStringValue("new");
        // The exception reaches the caller of MergeText; the value set before it is dropped and F2
        // is not merged either.
        throw Exception("handler failed");
    };
    EXPECT_THROW(E.MergeText(), Exception);
    EXPECT_FALSE(E.Busy);
    EXPECT_EQ(Doc(), (TDoc{U"a@1[old]b", U"@2"}));
    EXPECT_EQ(E.MergePageStarts, 1);
    // RTF contents that the reader refuses fail the same way.
    Fields["F1"] = [](TRteMMInsertTextContents& c) {
        c.SetStringValue("data");
        c.Flags |= rtemmRTF;
    };
    const TDefaultReaderWriter saved = DefaultReaderWriter;
    // A reader name that no class registers, so the RTF contents fail to load.
    DefaultReaderWriter.RTFReader = "TNoSuchReader";
    EXPECT_THROW(E.MergeText(), Exception);
    DefaultReaderWriter = saved;
    EXPECT_EQ(Doc(), (TDoc{U"a@1[old]b", U"@2"}));
}

} // namespace
} // namespace kx
