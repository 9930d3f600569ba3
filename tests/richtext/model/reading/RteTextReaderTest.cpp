#include "richtext/model/reading/RteTextReader.h"
#include "richtext/model/reading/RteRTFReader.h"

#include "ReaderTestSupport.h"
#include "platform/core/AllocationBudget.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kx {
namespace {

using test::LoadWith;
using test::Paragraphs;
using test::TTestEngine;

std::vector<std::string> LoadText(const std::string& bytes, TLoadOptions options = {},
                                  TTestEngine* keep = nullptr) {
    TTestEngine local;
    TTestEngine& store = keep ? *keep : local;
    store.Header()->LoadOptions = options;
    TRteTextReader reader;
    LoadWith(store, reader, bytes);
    EXPECT_EQ(test::CheckStore(store), "");
    return Paragraphs(store);
}

// ---- registry ---------------------------------------------------------------------------------------------

TEST(RteReaderRegistry, FindsClassesIgnoringCase) {
    for (const char* name : {"TRteRTFReader", "trtertfreader", "TRteRtfReader"}) {
        TRteClass cls = RteFindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->ClassName, "TRteRtfReader");
        auto reader = RteCreateReader(name);
        ASSERT_TRUE(reader);
        EXPECT_NE(dynamic_cast<TRteRtfReader*>(reader.get()), nullptr);
    }
    EXPECT_NE(dynamic_cast<TRteTextReader*>(RteCreateReader(RteLoadFormat(FormatANSI)).get()), nullptr);
    EXPECT_EQ(RteGetClass("TNoSuchReader"), nullptr);
    try {
        RteFindClass("TNoSuchReader");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNoSuchReader not found");
    }
}

TEST(RteReaderRegistry, RegisteringTwiceChangesNothing) {
    TRteClass before = RteFindClass("TRteTextReader");
    RteRegisterClass<TRteTextReader>();
    RteRegisterClass("trtetextreader", [] { return std::unique_ptr<TRtePersistent>(new TRteRtfReader()); });
    EXPECT_EQ(RteFindClass("TRteTextReader"), before);
    EXPECT_NE(dynamic_cast<TRteTextReader*>(RteCreateReader("TRteTextReader").get()), nullptr);
    EXPECT_EQ(dynamic_cast<TRteRtfReader*>(RteCreateReader("TRteTextReader").get()), nullptr);
}

namespace {
class TListedReader : public TRteTextReader {
public:
    std::string ClassName() const override { return "TListedReader"; }
};
} // namespace

TEST(RteReaderRegistry, RegisteringSeveralKeepsTheClassesAlreadyThere) {
    TRteClass before = RteFindClass("TRteTextReader");
    RteRegisterClasses<TListedReader, TRteTextReader>();
    EXPECT_EQ(RteFindClass("TRteTextReader"), before);
    EXPECT_NE(dynamic_cast<TListedReader*>(RteCreateReader("tlistedreader").get()), nullptr);
}

TEST(RteReaderRegistry, FormatNames) {
    EXPECT_EQ(RteLoadFormat(LastFormat), "AUTO");
    EXPECT_EQ(RteLoadFormat(AutomaticFormat), "AUTO");
    EXPECT_EQ(RteLoadFormat(FormatRTF), "TRteRTFReader");
    EXPECT_EQ(RteLoadFormat(FormatHTML), "TRteHTMLReader");
    EXPECT_EQ(RteSaveFormat(FormatANSI), "TRteTextWriter");
    EXPECT_EQ(RteSaveFormat(FormatRTF), "TRteRTFWriter");
}

TEST(RteReaderRegistry, AbstractOperationsRaise) {
    TRteCustomTextReader reader;
    TStringStream s("x");
    TParagraph* first = nullptr;
    EXPECT_THROW(reader.Parse(s, first), EAbstractError);
    EXPECT_EQ(reader.GetPar("x"), nullptr);
    TRteCustomTextWriter writer;
    EXPECT_THROW(writer.WriteText(s), EAbstractError);
}

// ---- plain text
// ---------------------------------------------------------------------------------------------

TEST(RteTextReader, ParagraphsAndCharacters) {
    struct Case {
        std::string bytes;
        std::vector<std::string> pars;
    } cases[] = {
        {"", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\nb\r\n", {"a", "", "b", ""}},
        {"ab\0cd", {"ab"}},
        {"a\\b\tc", {"a\\b\tc"}},
        {"\xd0\x9f\xd1\x80\xd0\xb8 \xe6\x97\xa5 \xf0\x9f\x98\x80", {"При 日 😀"}},
        // Windows-1252 where the bytes are no UTF-8: a lone byte, a cut sequence, an overlong form.
        {"Caf\xe9 \x80 \xe2\x82 \xc0\xaf", {"Café € â‚ À¯"}},
        // Plain runs around other characters in paragraphs the reader makes.
        {"a\r\nbc\xc3\xa9"
         "de\n\xe2\x82\xac"
         "f\xe9g\r\nh",
         {"a", "bcéde", "€fég", "h"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadText(c.bytes), c.pars) << c.bytes;
}

TEST(RteTextReader, FormFeedStartsPageParagraph) {
    TTestEngine store;
    EXPECT_EQ(LoadText("a\fb", {}, &store), (std::vector<std::string>{"a", "\fb"}));
    EXPECT_TRUE(store.FirstPar->Next->Props.Has(paprNewPage));
    EXPECT_FALSE(store.FirstPar->Props.Has(paprNewPage));

    TTestEngine withOption;
    EXPECT_EQ(LoadText("a\fb", TLoadOptions{loANSIFormfeedCode}, &withOption),
              (std::vector<std::string>{"a", "", "\fb"}));
}

TEST(RteTextReader, LongLineFillsStoreLines) {
    TTestEngine store;
    // The second paragraph is one the reader makes.
    LoadText("a\r" + std::string(1000, 'x'), {}, &store);
    std::vector<int> lengths;
    for (TLine* l = store.FirstPar->Next->FirstLine; l; l = l->Next)
        lengths.push_back(l->Len);
    ASSERT_GE(lengths.size(), 2u);
    EXPECT_EQ(lengths[0], 61);
    EXPECT_EQ(lengths[1], 201);
    int total = 0;
    for (int n : lengths)
        total += n;
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(store.FirstPar->Next->Next, nullptr);
}

// The store lines of each paragraph: the first takes 61 characters, each further one 201, however
// the paragraph ends, wherever it lies in the read buffer, whatever its bytes per character.
TEST(RteTextReader, ParagraphsSplitIntoStoreLinesAlike) {
    auto x = [](int n) { return std::string(size_t(n), 'x'); };
    std::string accented;
    for (int i = 0; i < 70; ++i)
        accented += "\xc3\xa9";
    const std::string cases[] = {
        x(61),
        x(62),
        x(66) + "\n" + x(67),
        "\f" + x(5) + "\f" + x(6),
        x(262) + "\r\n" + x(263) + "\n" + x(61) + "\r" + x(62),
        "a\r\n\r\n" + x(62) + "\r\n",
        "a\f" + x(60) + "\f" + x(61) + "\n\f",
        accented + "\n" + accented,
        // A paragraph whose end lies in the next fill of the 8192-byte read buffer.
        x(8150) + "\n" + x(100) + "\n" + x(5),
        x(8189) + "\r\n" + x(62),
    };
    for (const std::string& bytes : cases) {
        for (const TRteMemoryFormat format : {fmRichText, fmPlainText}) {
            TTestEngine store;
            store.SetMemoryFormat(format);
            TRteTextReader reader;
            // The paragraphs after the store's own first one are the reader's.
            LoadWith(store, reader, "\n" + bytes);
            ASSERT_EQ(test::CheckStore(store), "");
            for (const TParagraph* p = store.FirstPar->Next; p; p = p->Next) {
                std::vector<int> lengths, expected;
                int chars = 0;
                for (const TLine* l = p->FirstLine; l; l = l->Next) {
                    lengths.push_back(l->Len);
                    chars += l->Len;
                }
                expected.push_back(std::min(chars, 61));
                for (int rest = chars - 61; rest > 0; rest -= 201)
                    expected.push_back(std::min(rest, 201));
                EXPECT_EQ(lengths, expected) << bytes.size() << " bytes, paragraph of " << chars;
            }
        }
    }
}

// A line gives back what it does not need, so that a large text costs about the memory of its
// characters: the store lines of text in one-byte and two-byte characters keep little room.
TEST(RteTextReader, StoreLinesKeepLittleRoom) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        if (i % 2 == 0) {
            text += std::string(size_t(i * 7 % 300), 'x') + "\r\n";
        } else {
            for (int k = 0; k < 10 + i % 21; ++k)
                text += "\xd0\xb4"; // Cyrillic: one character of two bytes
            text += "\n";
        }
    }
    for (const TRteMemoryFormat format : {fmRichText, fmPlainText}) {
        TTestEngine store;
        store.SetMemoryFormat(format);
        TRteTextReader reader;
        LoadWith(store, reader, text);
        long chars = 0, capacity = 0, lines = 0;
        for (const TParagraph* p = store.FirstPar; p; p = p->Next)
            for (const TLine* l = p->FirstLine; l; l = l->Next) {
                chars += l->Len;
                capacity += l->Capacity;
                ++lines;
            }
        // A few characters of room a line, not the room of a line asked for without knowing.
        EXPECT_LE(capacity, chars + chars / 16 + 4 * lines)
            << chars << " characters in " << lines << " lines";
    }
}

// Every character read carries the reader's attribute, wherever the text lies.
TEST(RteTextReader, CharactersTakeTheReadersAttribute) {
    TTestEngine store;
    TRteTextReader reader;
    TAttr attr;
    attr.Font = 3;
    attr.Size = 14;
    attr.Style.Include(afsBold);
    store.ActAttr = attr;
    LoadWith(store, reader, "a\tb\\c \xc3\xa9\r\n" + std::string(300, 'y') + "\fz");
    int checked = 0;
    for (const TParagraph* p = store.FirstPar; p; p = p->Next)
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; i < l->Len; ++i, ++checked) {
                ASSERT_EQ(l->Attrs[size_t(i)].Font, 3);
                ASSERT_EQ(l->Attrs[size_t(i)].Size, 14);
                ASSERT_TRUE(l->Attrs[size_t(i)].Style.Has(afsBold));
            }
    EXPECT_EQ(checked, 7 + 300 + 2);
}

// A text beyond the allocation limit is refused with the limit's error; what was read up to there
// stays a whole text, and the store counts exactly what it holds.
TEST(RteTextReader, TextBeyondTheLimitIsRefused) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "Line " + std::to_string(i) + " of a text that does not fit\r\n";
    for (const TRteMemoryFormat format : {fmRichText, fmPlainText}) {
        TTestEngine store;
        store.SetMemoryFormat(format);
        const std::uint64_t other = store.StoreBytes() - test::HeldBytes(store);
        {
            const TAllocationLimitScope limit(store.StoreBytes() + 600000);
            TRteTextReader reader;
            EXPECT_THROW(LoadWith(store, reader, text), EAllocationLimit);
        }
        EXPECT_EQ(test::CheckStore(store), "");
        EXPECT_GT(store.GetParCount(), 10);
        EXPECT_LT(store.GetParCount(), 3000);
        EXPECT_EQ(store.StoreBytes() - test::HeldBytes(store), other);
    }
}

TEST(RteTextReader, StreamStandsAfterLastByteParsed) {
    TTestEngine store;
    TRteTextReader reader;
    TStringStream stream(std::string("head\0tail", 9));
    LoadWith(store, reader, "", &stream);
    EXPECT_EQ(stream.GetPosition(), 5);
    EXPECT_EQ(Paragraphs(store), std::vector<std::string>{"head"});
}

TEST(RteTextReader, UnreadAcrossBufferEdge) {
    // A UTF-8 sequence cut at the end of the 8192-byte buffer, once valid and once not.
    std::string valid(8191, 'a');
    valid += "\xc3\xa9z";
    EXPECT_EQ(LoadText(valid)[0].substr(8191), "éz");
    std::string invalid(8190, 'a');
    invalid += "\xe2\x82z";
    EXPECT_EQ(LoadText(invalid)[0].substr(8190), "â‚z");
}

TEST(RteTextReader, MissingStoreRaises) {
    TRteTextReader reader;
    TStringStream s("x");
    TParagraph* first = nullptr;
    EXPECT_THROW(reader.Parse(s, first), Exception);
}

// Real texts: LF endings with form feeds, the same with CR LF, and each line a paragraph.
TEST(RteTextReader, LicenseTexts) {
    for (const char* name : {"GPL-3", "LGPL-2.1"}) {
        const std::string path = std::string("/usr/share/common-licenses/") + name;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path;
        const std::string text = test::ReadFileBytes(path);
        std::vector<std::string> expected;
        std::string cur;
        for (char c : text) {
            if (c == '\n') {
                expected.push_back(cur);
                cur.clear();
            } else if (c == '\f') {
                expected.push_back(cur);
                cur = "\f";
            } else {
                cur += c;
            }
        }
        expected.push_back(cur);
        EXPECT_EQ(LoadText(text), expected) << name;
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(LoadText(crlf), expected) << name << " CR LF";
    }
}

} // namespace
} // namespace kx
