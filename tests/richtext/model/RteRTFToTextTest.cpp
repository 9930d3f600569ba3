/*
 * Checks the plain-text conversion of RTF and the byte helpers it shares. It covers
 * ZERozivRTFToANSI on sample documents, hex conversion in both directions and the hex character
 * tables. It also covers writing an OLE object header and reading it back with bounds checks, and
 * copying attribute arrays.
 */
#include "richtext/model/RteRTFToText.h"

#include "platform/Stream.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(RteRTFToText, Conversions) {
    struct Case {
        std::string rtf;
        std::string text;
    } cases[] = {
        {R"({\rtf1 {Hello\par World}})", "Hello\r\nWorld"},
        {R"({\rtf1 a\line b})", "a\nb"},
        {R"({\rtf1 {\fonttbl{\f0 Arial;}}{\*\gen x}{\pict 0102}{\field{\*\fldinst X}{\fldrslt R}}{\footnote F})"
         R"({\header H}{\footer G}T})",
         "T"},
        {R"({\rtf1 a\{b\}c\\d})", "a{b}c\\d"},
        {R"({\rtf1 a\v hidden\plain b\v c\pard d})", "abd"},
        {R"({\rtf1 caf\'e9\'00 \'80})", "café €"},
        {R"({\rtf1 a\'e)", "a"},
        {R"({\rtf1 a}b)", "ab"},
        {R"({\rtf1 a}}b)", "a"},
        // An escaped brace inside a skipped group opens no group of its own.
        {R"({\rtf1 {\*\x \{ }T})", "T"},
        {R"({\rtf1 {\*\x \} more}T})", "T"},
    };
    // \par becomes CR LF while \line gives a lone LF, and font tables, pictures, field
    // instructions, footnotes, headers and footers vanish. \v hides text until \plain or \pard.
    // Text after the document's closing brace is kept, but a second unmatched brace ends it.
    for (const Case& c : cases)
        EXPECT_EQ(ZERozivRTFToANSI(c.rtf), c.text) << c.rtf;
}

TEST(RteRTFToText, HexHelpers) {
    std::uint8_t out[4] = {};
    EXPECT_EQ(RteHexToBin2("4a 4B", out, 4), 2);
    EXPECT_EQ(out[0], 0x4A);
    EXPECT_EQ(out[1], 0x4B);
    // Blanks between pairs are skipped, an odd trailing digit is dropped, and the count stops at
    // the buffer size: 2 of 5 bytes.
    EXPECT_EQ(RteHexToBin2("4a4", out, 4), 1);
    EXPECT_EQ(RteHexToBin2("0102030405", out, 2), 2);
    char hex[4] = {};
    const std::uint8_t in[2] = {0xAB, 0x05};
    RteBinToHex(in, hex, 2);
    EXPECT_EQ(std::string(hex, 4), "AB05");
    EXPECT_TRUE(FRteT_IsHexChar['f']);
    EXPECT_FALSE(FRteT_IsHexChar['g']);
    EXPECT_EQ(FRteT_HexCharValue['C'], 12);
}

TEST(RteRTFToText, OleHeader) {
    TRteRTFOLEHeader h;
    h.Version = 0x0501;
    h.Format = 2;
    h.ClassNameLen = 8;
    h.ClassName = "Package";
    h.DataSize = 1234;
    TMemoryStream s;
    RteWriteOLEHead(h, s);
    // With an 8-byte class name the header is 32 bytes, and reading it returns the position just
    // past it.
    ASSERT_EQ(s.GetSize(), 32);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    TRteRTFOLEHeader r;
    EXPECT_EQ(RteLoadOLEHead(r, p, 32), p + 32);
    EXPECT_EQ(r.ClassName, "Package");
    EXPECT_EQ(r.DataSize, 1234u);
    EXPECT_EQ(r.Version, 0x0501u);

    // Every length is checked against the bytes there are.
    for (std::size_t size : {0, 11, 19, 31})
        EXPECT_EQ(RteLoadOLEHead(r, p, size), nullptr) << size;
    std::string bad(static_cast<const char*>(s.Memory()), 32);
    bad[8] = '\xff'; // class name length far beyond the buffer
    EXPECT_EQ(RteLoadOLEHead(r, reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()), nullptr);

    // A class-name length of 0 is an empty name.
    std::string empty(24, '\0');
    // All length fields are zero except byte 20, which the reader takes as DataSize 7.
    empty[20] = 7;
    EXPECT_NE(RteLoadOLEHead(r, reinterpret_cast<const std::uint8_t*>(empty.data()), empty.size()), nullptr);
    EXPECT_EQ(r.ClassName, "");
    EXPECT_EQ(r.DataSize, 7u);
}

TEST(RteRTFToText, AttribHelpers) {
    TAttr a[4];
    for (int i = 0; i < 4; ++i)
        a[i].Font = std::uint8_t(i);
    // The copy of three entries from index 0 to index 1 behaves like a move, so a[3] receives the
    // old a[2] and not an already overwritten value.
    AttribCopy(a, 1, a, 0, 3); // overlapping
    EXPECT_EQ(a[1].Font, 0);
    EXPECT_EQ(a[3].Font, 2);
    // A null source and a zero count both leave the array unchanged.
    AttribCopy(a, 0, nullptr, 0, 2);
    AttribCopy(a, 0, a, 3, 0);
    EXPECT_EQ(a[0].Font, 0);
    EXPECT_EQ(AttribPtr(nullptr, 3), nullptr);
    EXPECT_EQ(AttribPtr(a, 2), &a[2]);
}

} // namespace
} // namespace kx
