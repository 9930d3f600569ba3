/*
 * Works out which character set a page uses and converts text between code-page bytes, UTF-8 and
 * UTF-16. Charset names map to charset numbers through CharsetTable, and charset numbers map to
 * code pages through CharsetCodePages. FindDeclaredCharset finds a META declaration in the page
 * head, and DeclaredCharsetName checks the declared name against the converter. ISO-2022-JP and
 * EUC-JP bytes are rewritten as Shift-JIS using the JisFirst and JisSecond arithmetic.
 * MultibyteToWideString and WideStringToMultibyte decode and encode per code page; the code pages
 * IsAnsiCodePage accepts are handled as UTF-8, with a byte-wise Windows-1252 fallback for invalid
 * sequences.
 */
#include "html/text/HtmlCharsets.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Pairs a name fragment with the charset number LookupCharsetName returns when that fragment
// occurs in the text.
struct XRec {
    const char* Name;
    int Value;
};

// Searched in this order; the first name that occurs in the text wins, so "8859-1" is found
// before "8859-15".
const XRec CharsetTable[] = {
    {"1252", 0},         {"8859-1", 0},     {"1253", 161},      {"8859-7", 161},     {"1250", 238},
    {"8859-2", 31},      {"1251", 204},     {"8859-5", 204},    {"koi", 204},        {"866", 204},
    {"1254", 162},       {"8859-3", 162},   {"8859-9", 162},    {"1257", 186},       {"8859-4", 186},
    {"932", 128},        {"949", 129},      {"936", 134},       {"950", 136},        {"1255", 177},
    {"1256", 178},       {"1258", 163},     {"874", 222},       {"ansi", 0},         {"default", 1},
    {"symbol", 2},       {"shiftjis", 128}, {"shift_jis", 128}, {"x-sjis", 128},     {"hangeul", 129},
    {"gb2312", 134},     {"big5", 136},     {"oem", 255},       {"johab", 130},      {"hebrew", 177},
    {"arabic", 178},     {"greek", 161},    {"turkish", 162},   {"vietnamese", 163}, {"thai", 222},
    {"easteurope", 238}, {"russian", 204},  {"euc-kr", 129},    {"5601", 129},       {"euc-jp", 30},
    {"8859-15", 0},
};
// Keeps the entry count fixed at 46, so adding or removing an entry requires updating this check.
static_assert(sizeof CharsetTable / sizeof CharsetTable[0] == 46);

struct TCharsetCodePage {
    int Charset;
    int CodePage;
};

// Searched from the start; the first entry with a matching charset gives the code page.
const TCharsetCodePage CharsetCodePages[] = {
    {0, 1252},   {1, 0},      {2, 0},      {77, 2},     {128, 932},  {129, 949},  {130, 1361},
    {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 1},
};

// JIS X 0208 row and cell to the Shift-JIS pair.
unsigned char JisFirst(int j1) {
    // Rows 33 to 94 add 112 and all other rows add 176. Row 48 gives (49>>1)+112 = 136, which is
    // 0x88.
    return static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 >= 33 && j1 <= 94 ? 112 : 176));
}
unsigned char JisSecond(int j1, int j2) {
    // Odd rows shift the cell up by 31, or by 32 from cell 96 on; even rows add 126. JIS 0x3021
    // thus becomes 0x88 0x9F, and 0x2121 becomes 0x81 0x40.
    if (j1 & 1)
        return static_cast<unsigned char>(j2 + 31 + (j2 >= 96 ? 1 : 0));
    return static_cast<unsigned char>(j2 + 126);
}

bool IsAnsiCodePage(int codePage) {
    // All four code pages are decoded as UTF-8 by this file's converters.
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == 3 || codePage == CP_UTF8;
}

// UTF-8 decoding with the byte-wise Windows-1252 fallback; `length` receives the bytes used.
char32_t DecodeUtf8At(std::string_view s, std::size_t pos, int& length) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    auto cont = [&](std::size_t i) {
        return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    };
    // Sequences are rejected when they are overlong (leads C0 and C1, or results below 0x800 or
    // 0x10000), encode surrogates, or exceed 0x10FFFF. A rejected or truncated sequence falls
    // through and decodes only its first byte as Windows-1252, so a lone 0xE9 takes one byte.
    if (c < 0x80) {
        length = 1;
        return c;
    }
    if (c >= 0xC2 && c <= 0xDF && cont(pos + 1)) {
        length = 2;
        return char32_t(((c & 0x1F) << 6) | (s[pos + 1] & 0x3F));
    }
    if (c >= 0xE0 && c <= 0xEF && cont(pos + 1) && cont(pos + 2)) {
        const char32_t cp = ((c & 0x0F) << 12) | ((s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            length = 3;
            return cp;
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3)) {
        const char32_t cp = ((c & 0x07) << 18) | ((s[pos + 1] & 0x3F) << 12) | ((s[pos + 2] & 0x3F) << 6) |
                            (s[pos + 3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            length = 4;
            return cp;
        }
    }
    length = 1;
    return DecodeCodePageByte(1252, c);
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    // Code points above the BMP become a surrogate pair. 0x1F600 minus 0x10000 is 0xF600, which
    // gives 0xD83D followed by 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

} // namespace

// The text is lower-cased in ASCII and searched for each fragment in turn, so "text/html;
// charset=Windows-1251" matches "1251" and "koi8-r" matches "koi". When nothing matches, charset
// is left unchanged.
bool LookupCharsetName(std::string_view text, int& charset) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (const XRec& r : CharsetTable) {
        if (lower.find(r.Name) != std::string::npos) {
            charset = r.Value;
            return true;
        }
    }
    return false;
}

bool CharsetToCodePage(int charset, int& codePage) {
    for (const TCharsetCodePage& e : CharsetCodePages) {
        if (e.Charset == charset) {
            codePage = e.CodePage;
            return true;
        }
    }
    return false;
}

bool HasJisEscape(std::string_view text) {
    // Detects the two escapes that Iso2022JpToShiftJis treats as switching to double-byte mode.
    return text.find("\x1B$@") != std::string_view::npos || text.find("\x1B$B") != std::string_view::npos;
}

// Every byte has its high bit masked off first. ESC ( B or ESC ( J returns to single bytes, and
// ESC $ @ or ESC $ B enters double-byte mode; an ESC without two bytes after it is copied as is.
// Any escape discards a half-read pair. In double-byte mode, the bytes 0x30 0x21 come out as 0x88
// 0x9F.
std::string Iso2022JpToShiftJis(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool doubleByte = false;
    bool haveFirst = false;
    int first = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int b = static_cast<unsigned char>(text[i]) & 0x7F;
        if (b == 0x1B && i + 2 < text.size()) {
            const int b1 = static_cast<unsigned char>(text[i + 1]) & 0x7F;
            const int b2 = static_cast<unsigned char>(text[i + 2]) & 0x7F;
            if (b1 == '(' && (b2 == 'B' || b2 == 'J')) {
                doubleByte = false;
                haveFirst = false;
                i += 2;
                continue;
            }
            if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
                doubleByte = true;
                haveFirst = false;
                i += 2;
                continue;
            }
        }
        if (!doubleByte || b < 0x21) {
            // Control characters cannot be halves of a pair; a line end stays a line end.
            out += char(b);
            haveFirst = false;
        } else if (!haveFirst) {
            first = b;
            haveFirst = true;
        } else {
            out += char(JisFirst(first));
            out += char(JisSecond(first, b));
            haveFirst = false;
        }
    }
    return out;
}

// Every byte from 161 up belongs to a pair; its low seven bits go through JisFirst or JisSecond in
// turn, so 0xB0 0xA1 becomes 0x88 0x9F. Any lower byte is left as it is and resets the pairing.
// The length never changes, which allows the conversion in place.
void EucJpToShiftJisInPlace(std::string& text) {
    bool open = false;
    int first = 0;
    for (char& ch : text) {
        const int b = static_cast<unsigned char>(ch);
        if (b >= 161) {
            if (!open) {
                first = b & 0x7F;
                ch = char(JisFirst(first));
                open = true;
            } else {
                ch = char(JisSecond(first, b & 0x7F));
                open = false;
            }
        } else {
            open = false;
        }
    }
}

bool IsDoubleByteCodePage(int codePage) {
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 20932:
    case 51932:
    case 51949:
    case 54936:
        return true;
    default:
        return false;
    }
}

// Returns 0 at or past the end and at a NUL byte. For the UTF-8 code pages it returns the sequence
// length DecodeUtf8At reports, and for double-byte code pages it returns 2 when the byte is a lead
// and another byte follows. Every other code page gives 1.
int CharByteLength(int codePage, std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size() || bytes[pos] == 0)
        return 0;
    const unsigned char c = static_cast<unsigned char>(bytes[pos]);
    int n = 1;
    if (IsAnsiCodePage(codePage)) {
        DecodeUtf8At(bytes, pos, n);
    } else if (IsDoubleByteCodePage(codePage)) {
        bool lead = false;
        switch (codePage) {
        case 932:
            lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            break;
        case 1361:
            lead = (c >= 0x84 && c <= 0xD3) || (c >= 0xD8 && c <= 0xDE) || (c >= 0xE0 && c <= 0xF9);
            break;
        default:
            lead = c >= 0x81 && c <= 0xFE;
            break;
        }
        n = lead && pos + 1 < bytes.size() ? 2 : 1;
    }
    return n;
}

// ASCII bytes are copied directly. For double-byte code pages, the bytes go through the
// named-charset converter to UTF-8 and then to UTF-16. Every other code page is decoded one byte
// at a time.
std::u16string MultibyteToWideString(int codePage, std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    if (IsAnsiCodePage(codePage)) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c < 0x80) {
                out += char16_t(c);
                ++i;
                continue;
            }
            int n = 1;
            AppendUtf16(out, DecodeUtf8At(bytes, i, n));
            i += std::size_t(n);
        }
        return out;
    }
    if (codePage == CP_MACCP)
        codePage = 10000;
    if (IsDoubleByteCodePage(codePage))
        return Utf8ToUtf16(ToUtf8(std::string(bytes), CodePageToCharsetName(codePage)));
    for (char c : bytes)
        AppendUtf16(out, DecodeCodePageByte(codePage, static_cast<unsigned char>(c)));
    return out;
}

namespace {

std::string LowerAsciiCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The label at the start of a text after blanks and quotes: its letters, digits and - _ . :, at
// most one more than the longest name a converter knows.
std::string LabelAt(std::string_view text, std::size_t i) {
    constexpr std::size_t LongestLabel = 64;
    // Leading blanks and quotes are skipped. The length test lets the label grow to 65 characters,
    // so a longer name stays too long to match rather than being cut down to a valid one.
    while (i < text.size() && (IsSpace(text[i]) || text[i] == '"' || text[i] == '\''))
        ++i;
    std::size_t end = i;
    while (end < text.size() && IsLabelChar(text[end]) && end - i <= LongestLabel)
        ++end;
    return std::string(text.substr(i, end - i));
}

// The label after "charset" at `at`: "charset = 'name'" or "charset=name".
std::string CharsetLabelAt(std::string_view text, std::size_t at) {
    // Seven is the length of "charset". Without an '=' after any blanks, the result is empty.
    std::size_t i = at + 7;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '=')
        return {};
    return LabelAt(text, i + 1);
}

// The character set a META tag's attributes declare (the lower-cased text after "<meta"): its
// CHARSET, or the charset of the CONTENT of an HTTP-EQUIV "content-type".
std::string MetaCharset(std::string_view tag) {
    std::string charset, httpEquiv, content;
    std::size_t i = 0;
    // Reads name=value pairs. A quoted value ends at its closing quote, or at the end of the tag
    // when the quote is never closed. An unquoted value ends at a blank. A later attribute with
    // the same name replaces an earlier one. The loop stops when a pass reads neither a name nor a
    // value.
    while (i < tag.size()) {
        while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/'))
            ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        std::string_view value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && IsSpace(tag[i]))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i++];
                const std::size_t end = std::min(tag.find(quote, i), tag.size());
                value = tag.substr(i, end - i);
                i = end + 1;
            } else {
                const std::size_t start = i;
                while (i < tag.size() && !IsSpace(tag[i]))
                    ++i;
                value = tag.substr(start, i - start);
            }
        }
        if (name.empty() && value.empty())
            break;
        if (name == "charset")
            charset = value;
        else if (name == "http-equiv")
            httpEquiv = value;
        else if (name == "content")
            content = value;
    }
    // An explicit charset attribute takes precedence over a content-type declaration.
    if (!charset.empty())
        return LabelAt(charset, 0);
    if (httpEquiv == "content-type")
        if (const std::size_t at = content.find("charset"); at != std::string::npos)
            return CharsetLabelAt(content, at);
    return {};
}

} // namespace

// key keeps only the ASCII letters (lower-cased) and digits of the declared name, so
// "Windows-1252" gives "windows1252". An empty key, or one longer than 64, rejects the name.
std::string DeclaredCharsetName(std::string_view declared) {
    std::string key;
    for (char c : declared)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
        else if (c >= 'A' && c <= 'Z')
            key += char(c - 'A' + 'a');
    if (key.empty() || key.size() > 64)
        return {};
    const std::string name = NormalizeCharsetName(std::string(declared));
    if (name == "ISO-8859-1" || name == "US-ASCII")
        return "WINDOWS-1252";
    if (name == "ISO-8859-9")
        return "WINDOWS-1254";
    if (name == "ISO-8859-11")
        return "WINDOWS-874";
    // Every UTF-16, UTF-32, UCS and UNICODE name is answered with UTF-8.
    if (name.compare(0, 6, "UTF-16") == 0 || name.compare(0, 3, "UCS") == 0 ||
        name.compare(0, 6, "UTF-32") == 0 || name.compare(0, 7, "UNICODE") == 0)
        return "UTF-8";
    // Names no converter knows come back as Windows-1252, which only its own names may give.
    if (name == "WINDOWS-1252" && key != "windows1252" && key != "cp1252" && key != "xcp1252")
        return {};
    // The declaration itself was read as ASCII: a set that reads ASCII otherwise (EBCDIC, UTF-7)
    // cannot be the page's.
    const std::string probe = "<meta charset=\"a-z+-0\">";
    if (ToUtf8(probe, name) != probe)
        return {};
    return name;
}

// The head runs up to the first "<body", matched ignoring case on the page side only, which is why
// the pattern is lower case. Comments are skipped, and an unclosed comment ends the search with no
// result. The first META tag that yields a label wins.
std::string FindDeclaredCharset(std::string_view page) {
    const auto sameLetter = [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
    };
    const std::string_view body = "<body";
    const auto bodyAt = std::search(page.begin(), page.end(), body.begin(), body.end(), sameLetter);
    // The head is read where it stands; only a META tag is lowered, on its own.
    const std::string_view head = page.substr(0, std::size_t(bodyAt - page.begin()));
    const std::string_view meta = "<meta";
    std::size_t at = 0;
    while ((at = head.find('<', at)) != std::string_view::npos) {
        if (head.compare(at, 4, "<!--") == 0) {
            const std::size_t end = head.find("-->", at + 4);
            if (end == std::string_view::npos)
                return {};
            at = end + 3;
            continue;
        }
        const std::size_t close = head.find('>', at);
        const std::string_view tag = head.substr(at, close == std::string_view::npos ? close : close - at);
        at = close == std::string_view::npos ? head.size() : close;
        // A tag counts only when it starts with "<meta" in any case, followed by a blank or '/'.
        if (tag.size() < 6 || !std::equal(tag.begin(), tag.begin() + 5, meta.begin(), sameLetter) ||
            !(IsSpace(tag[5]) || tag[5] == '/'))
            continue;
        if (std::string label = MetaCharset(LowerAsciiCopy(tag.substr(5))); !label.empty())
            return label;
    }
    return {};
}

// length receives the size of the mark so the caller can skip it; it stays 0 when there is no
// mark.
TByteOrderMark ByteOrderMarkOf(std::string_view text, std::size_t& length) {
    length = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        length = 3;
        return TByteOrderMark::Utf8;
    }
    if (text.compare(0, 2, "\xFF\xFE") == 0) {
        length = 2;
        return TByteOrderMark::Utf16LE;
    }
    if (text.compare(0, 2, "\xFE\xFF") == 0) {
        length = 2;
        return TByteOrderMark::Utf16BE;
    }
    return TByteOrderMark::None;
}

// UTF-16 text is converted through the named converters, and UTF-8-marked text goes through
// DecodeAnsi. Text without a mark is returned unchanged.
std::string ByteOrderTextToUtf8(TByteOrderMark mark, std::string_view text) {
    switch (mark) {
    case TByteOrderMark::Utf16LE:
        return ToUtf8(std::string(text), "UTF-16LE");
    case TByteOrderMark::Utf16BE:
        return ToUtf8(std::string(text), "UTF-16BE");
    case TByteOrderMark::Utf8:
        return DecodeAnsi(std::string(text));
    case TByteOrderMark::None:
        break;
    }
    return std::string(text);
}

// Compacts the string in place. Bytes from 0x20 up are kept, along with tab, LF and CR; form feed
// becomes a space, and every other control byte, NUL included, is dropped.
void RemoveControlBytes(std::string& text) {
    std::size_t kept = 0;
    for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r')
            text[kept++] = c;
        else if (b == '\f')
            text[kept++] = ' ';
    }
    text.resize(kept);
}

// A valid surrogate pair is combined into one code point (0xD83D 0xDE00 gives 0x1F600), and a lone
// surrogate becomes U+FFFD. The UTF-8 code pages write UTF-8. ASCII passes straight through except
// for double-byte code pages and code pages 0 and 42. Anything EncodeCodePageChar cannot encode is
// written as '?'.
std::string WideStringToMultibyte(int codePage, std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    if (codePage == CP_MACCP)
        codePage = 10000;
    const bool ansi = IsAnsiCodePage(codePage);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (ansi) {
            out += Utf32ToUtf8(std::u32string(1, cp));
        } else if (cp < 0x80 && !IsDoubleByteCodePage(codePage) && codePage != 0 && codePage != 42) {
            out += char(cp);
        } else if (!EncodeCodePageChar(codePage, cp, out)) {
            out += '?';
        }
    }
    return out;
}

} // namespace kx
