// The RTF-to-text converter, the OLE 1.0 object header, hexadecimal coding and the attribute-array
// helpers.
#include "richtext/model/reading/RteRTFToText.h"

#include "richtext/model/reading/RteRtfKeywords.h"

#include "platform/core/Stream.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

namespace kx {

namespace {

// Fills, at compile time, a 256-entry table that marks the ASCII digits and both cases of A-F. A
// lower-case letter sits 32 above its capital, so 'C' (67) also marks 'c' (99). Every other byte
// stays false, including every byte from 0x80 up.
constexpr std::array<bool, 256> MakeIsHex() {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'F'; ++c)
        t[std::size_t(c)] = t[std::size_t(c + 32)] = true;
    return t;
}

// The matching value table: '7' gives 7, and both 'C' and 'c' give 12. A byte that is not a
// hexadecimal digit gets 0, so a value only means something where FRteT_IsHexChar is true.
constexpr std::array<std::uint8_t, 256> MakeHexValue() {
    std::array<std::uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[std::size_t(c)] = std::uint8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[std::size_t(c)] = t[std::size_t(c + 32)] = std::uint8_t(c - 'A' + 10);
    return t;
}

// Little-endian read of four bytes with no bounds check, so the caller must have four bytes at p.
// For example, the bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Writes the lowest byte first, the inverse of ReadU32, so a value written here reads back
// unchanged.
void WriteU32(TStream& s, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    s.WriteBuffer(b, 4);
}

} // namespace

// Both tables are filled once during static initialisation and are only read after that. They are
// indexed by a byte, so a char must be cast to std::uint8_t first, as every caller in this file
// does.
const std::array<bool, 256> FRteT_IsHexChar = MakeIsHex();
const std::array<std::uint8_t, 256> FRteT_HexCharValue = MakeHexValue();

namespace {

// Destination words whose group holds no visible text: tables of fonts, colours, styles and
// lists, the document information, pictures, notes, headers and footers, field instructions,
// bookmarks and the numbering definitions of older writers. A group that starts with "\*" is
// skipped too, whatever its word.
bool IsSkippedDestination(const std::string& word) {
    // The comparison is exact and case-sensitive. Word calls this only after it has handled "bin",
    // "u" and "uc". The Skip flag set on a match lasts for the rest of the group and for every
    // group nested in it.
    static const char* const words[] = {"fonttbl",
                                        "colortbl",
                                        "stylesheet",
                                        "info",
                                        "pict",
                                        "footnote",
                                        "header",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footer",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "fldinst",
                                        "listtable",
                                        "revtbl",
                                        "rsidtbl",
                                        "listoverridetable",
                                        "xe",
                                        "tc",
                                        "txe",
                                        "rxe",
                                        "pn",
                                        "pntxta",
                                        "pntxtb",
                                        "bkmkstart",
                                        "bkmkend",
                                        "objdata",
                                        "objclass",
                                        "object",
                                        "nonshppict",
                                        "themedata",
                                        "latentstyles",
                                        "filetbl",
                                        "xmlnstbl",
                                        "datastore",
                                        "private",
                                        "template",
                                        "colorschememapping"};
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// The state a group keeps and gives back at its closing brace.
struct TGroupState {
    // Skip comes from a skipped destination or "\*", and Hidden from "\v"; text is kept only while
    // both are false. The whole struct is copied onto Stack at "{" and copied back at "}", so
    // every value set inside a group ends with that group.
    bool Skip = false;
    bool Hidden = false;
    // Set together with Skip by "\fonttbl". While it is set, "\f" and "\fcharset" fill
    // FontCharsets instead of changing the current font.
    bool FontTable = false;
    int Uc = 1;    // fallback characters after "\u"
    int Font = -1; // current font number
};

class TRtfToText {
public:
    // S refers to the caller's string, which must outlive the converter. The reserve is only a
    // hint, because the UTF-8 output can be longer or shorter than the RTF.
    explicit TRtfToText(const std::string& rtf) : S(rtf), N(rtf.size()) { Out.reserve(rtf.size()); }

    std::string Run() {
        while (I < N) {
            const unsigned char c = std::uint8_t(S[I]);
            // Flushes before the state is saved, so bytes already read decode under the font that
            // was in force outside the new group.
            if (c == '{') {
                Flush();
                Stack.push_back(G);
                ++I;
            } else if (c == '}') {
                Flush();
                ++I;
                // With no saved state left to restore, reading stops, and any text after this
                // brace is ignored.
                if (Stack.empty())
                    break; // the closing brace of the outermost group
                G = Stack.back();
                Stack.pop_back();
            } else if (c == '\\') {
                ++I;
                ControlWord();
            } else {
                ++I;
                // Bytes from 0x80 up are code-page bytes. Control characters below 32, such as raw
                // CR and LF in the file, are dropped, so only control words like "\par" produce
                // line ends.
                if (c >= 0x80)
                    Byte(c);
                else if (c > 31)
                    Char(c);
            }
        }
        // Decodes whatever bytes are still pending when the input ends or reading stops.
        Flush();
        return Out;
    }

private:
    bool Visible() const { return !G.Skip && !G.Hidden; }

    // Bytes of the font's code page wait here so that a double-byte character is decoded whole.
    void Byte(unsigned char b) {
        // Bytes inside hidden or skipped groups are discarded at once instead of waiting in
        // Pending.
        if (Visible())
            Pending.push_back(char(b));
    }
    // Decodes with the code page of the font that is current at the moment of the call, which is
    // why every font change flushes first. A code page of 0 is read as 1252.
    void Flush() {
        if (Pending.empty())
            return;
        const int cp = CodePage();
        Out += ToUtf8(Pending, CodePageToCharsetName(cp == 0 ? 1252 : cp));
        Pending.clear();
    }
    void Char(char32_t ch) {
        if (!Visible())
            return;
        Flush();
        // A high surrogate that is not followed directly by a low one is dropped.
        if (HighSurrogate && !(ch >= 0xDC00 && ch <= 0xDFFF))
            HighSurrogate = 0;
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            HighSurrogate = ch;
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) {
            // A low surrogate with no high surrogate before it is dropped.
            if (!HighSurrogate)
                return;
            ch = 0x10000 + ((HighSurrogate - 0xD800) << 10) + (ch - 0xDC00);
            HighSurrogate = 0;
        }
        Out += Utf32ToUtf8(std::u32string(1, ch));
    }
    // Used for line ends and tabs. It flushes so that earlier bytes come first, and it does not go
    // through the surrogate handling in Char.
    void Text(const char* text) {
        if (!Visible())
            return;
        Flush();
        Out += text;
    }

    // A font with no \fcharset entry, or with charset 0 or 1, uses the document's AnsiCodePage.
    // Any other charset goes through RtfCharsetToCodePage.
    int CodePage() const {
        const auto it = FontCharsets.find(G.Font);
        if (it != FontCharsets.end() && it->second > 1)
            return RtfCharsetToCodePage(it->second);
        return AnsiCodePage;
    }

    // After "\": a control word (letters, an optional signed number, and one blank that only
    // delimits it) or a control symbol (one other character).
    void ControlWord() {
        // A lone backslash at the very end of the text is ignored.
        if (I >= N)
            return;
        const unsigned char c = std::uint8_t(S[I]);
        if (!std::isalpha(c)) {
            ++I;
            Symbol(c);
            return;
        }
        const std::size_t start = I;
        while (I < N && std::isalpha(std::uint8_t(S[I])))
            ++I;
        const std::string word = S.substr(start, I - start);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        // A minus sign counts only when a digit follows it. In "\li-x", for example, the '-' is
        // left to be read as text.
        if (I < N && S[I] == '-' && I + 1 < N && std::isdigit(std::uint8_t(S[I + 1]))) {
            negative = true;
            ++I;
        }
        while (I < N && std::isdigit(std::uint8_t(S[I]))) {
            hasParam = true;
            // Digits stop being added once param reaches 100000000000, so the value stays below
            // about 10^12 and cannot overflow. The remaining digits are still consumed.
            if (param < 100000000000LL)
                param = param * 10 + (S[I] - '0');
            ++I;
        }
        if (negative)
            param = -param;
        // Exactly one blank is swallowed as the delimiter; a second blank is ordinary text.
        if (I < N && S[I] == ' ')
            ++I;
        Word(word, hasParam, param);
    }

    void Symbol(unsigned char c) {
        switch (c) {
        case '\'': {
            // "\'" needs two more characters. If the text ends sooner, the read position moves to
            // the end.
            if (I + 2 > N) {
                I = N; // cut off by the end of the text
                return;
            }
            const unsigned char h1 = std::uint8_t(S[I]), h2 = std::uint8_t(S[I + 1]);
            I += 2;
            // Both characters are consumed even when one of them is not a hexadecimal digit, and
            // in that case nothing is produced.
            if (!FRteT_IsHexChar[h1] || !FRteT_IsHexChar[h2])
                return;
            const int value = FRteT_HexCharValue[h1] * 16 + FRteT_HexCharValue[h2];
            // "\'00" produces nothing; any other value goes to Pending as one byte of the current
            // code page.
            if (value != 0)
                Byte(std::uint8_t(value));
            return;
        }
        case '*':
            // "\*" marks a destination that a reader which does not know it skips; the field
            // result is known here and stays, whoever marked it.
            if (S.compare(I, 8, "\\fldrslt") != 0)
                G.Skip = true;
            return;
        // A backslash directly before a raw line end ends the paragraph, as "\par" does.
        case '\r':
        case '\n':
            Text("\r\n");
            return;
        default:
            // "\{", "\}", "\\", "\~" and "\_" stand for a character of the keyword table; "\-" optional
            // hyphen, "\:" index subentry, "\|" formula: nothing to show.
            if (const char32_t ch = RteRtfSpecialChar(std::string(1, char(c))))
                Char(ch);
            return;
        }
    }

    void Word(const std::string& word, bool hasParam, long long param) {
        // This runs before the other checks, so a "\f" inside the font table also reaches the
        // checks below, where the !G.FontTable test keeps it from changing G.Font. For example,
        // "\f2\fcharset128" inside the table maps font 2 to that charset.
        if (G.FontTable) {
            if (word == "f" && hasParam)
                TableFont = int(param);
            else if (word == "fcharset" && hasParam)
                FontCharsets[TableFont] = int(param);
        }
        // Handled before the skip check, so binary data is passed over even inside skipped groups,
        // and braces or backslashes within it are never read. With no number, param is 0 and
        // nothing is skipped.
        if (word == "bin") {
            // Binary data: that many bytes follow, whatever they are.
            I = std::min(N, I + std::size_t(std::max(0LL, param)));
            return;
        }
        if (word == "u" && hasParam) {
            UnicodeChar(param);
            return;
        }
        if (word == "uc") {
            G.Uc = int(std::clamp(param, 0LL, 10LL));
            return;
        }
        // Flushes before Skip is set, so bytes read before the destination still appear in the
        // output.
        if (IsSkippedDestination(word)) {
            Flush();
            G.Skip = true;
            if (word == "fonttbl")
                G.FontTable = true;
            return;
        }
        // The code page is a document-wide setting, not part of the group state, and it applies to
        // every flush that follows.
        if (word == "ansicpg" && hasParam)
            AnsiCodePage = int(param);
        else if (word == "mac")
            AnsiCodePage = 10000;
        else if (word == "pc")
            AnsiCodePage = 437;
        else if (word == "pca")
            AnsiCodePage = 850;
        else if (word == "deff" && hasParam)
            DefaultFont = int(param);
        else if (word == "f" && hasParam && !G.FontTable) {
            Flush();
            // The flush just before this keeps bytes already read under the old font.
            G.Font = int(param);
        } else if (word == "par")
            Text("\r\n");
        else if (word == "line")
            Text("\n");
        else if (word == "tab")
            Text("\t");
        else if (word == "cell" || word == "nestcell")
            EndCell();
        else if (word == "row" || word == "nestrow")
            EndRow();
        else if (word == "trowd")
            CellStart = Out.size();
        else if (word == "v") {
            Flush();
            // "\v" with no number, or with a nonzero one, hides text; "\v0" shows it again.
            G.Hidden = !hasParam || param != 0;
        } else if (word == "pard" || word == "plain") {
            // Both words end hidden text, and "\plain" also returns to the \deff font. Until a
            // "\plain" appears, G.Font stays -1.
            Flush();
            G.Hidden = false;
            if (word == "plain")
                G.Font = DefaultFont;
        } else if (const char32_t ch = RteRtfSpecialChar(word))
            Char(ch);
    }

    // "\uN": the character, then the \uc fallback characters of readers without Unicode are passed
    // over (a "\'xx" escape or a control word counts as one; a brace ends the fallback).
    void UnicodeChar(long long param) {
        // Negative parameters are the signed 16-bit form: -4 becomes 65532.
        if (param < 0)
            param += 65536;
        // A value of 0 or above 0xFFFF produces no character, but the fallback characters are
        // still skipped.
        if (param > 0 && param <= 0xFFFF)
            Char(char32_t(param));
        for (int left = G.Uc; left > 0 && I < N; --left) {
            const char c = S[I];
            if (c == '{' || c == '}')
                break;
            if (c != '\\') {
                ++I;
                continue;
            }
            if (I + 1 < N && S[I + 1] == '\'') {
                // Skips the backslash, the quote and two hex digits, stopping at the end of the
                // text.
                I = std::min(N, I + 4);
                continue;
            }
            ++I; // another control word ends nothing: it counts as one fallback character
            // A control symbol such as "\~" counts as one fallback character and takes two bytes.
            if (I < N && !std::isalpha(std::uint8_t(S[I]))) {
                ++I;
                continue;
            }
            while (I < N && std::isalpha(std::uint8_t(S[I])))
                ++I;
            if (I < N && S[I] == '-')
                ++I;
            while (I < N && std::isdigit(std::uint8_t(S[I])))
                ++I;
            if (I < N && S[I] == ' ')
                ++I;
        }
    }

    // A cell's last paragraph ends with the cell: the cells of a row are separated by a tab and
    // the row ends the line.
    void EndCell() {
        // Only a skipped group suppresses the cell end; hidden text does not. Flush puts any
        // trailing code-page text into Out before the check below.
        if (G.Skip)
            return;
        Flush();
        // CellStart marks where the current cell began, so only a CR LF written inside this cell
        // is trimmed. For example, "a\par\cell" gives "a\r\n", is trimmed to "a", and then becomes
        // "a\t".
        if (Out.size() >= CellStart + 2 && Out.compare(Out.size() - 2, 2, "\r\n") == 0)
            Out.resize(Out.size() - 2);
        Out += '\t';
        CellStart = Out.size();
    }
    void EndRow() {
        if (G.Skip)
            return;
        Flush();
        // For example, "a\cell b\cell\row" builds "a\tb\t", and the final tab is replaced so the
        // row ends as "a\tb\r\n".
        if (!Out.empty() && Out.back() == '\t')
            Out.pop_back();
        Out += "\r\n";
        CellStart = Out.size();
    }

    const std::string& S;
    const std::size_t N;
    std::size_t I = 0;
    std::string Out;
    // Code-page bytes not yet decoded; Flush empties it.
    std::string Pending;
    std::vector<TGroupState> Stack;
    TGroupState G;
    // Maps a font number to its RTF charset, as read from the font table.
    std::map<int, int> FontCharsets;
    // The number of the font-table entry being read, so that a following "\fcharset" knows which
    // font it belongs to.
    int TableFont = -1;
    int DefaultFont = -1;
    int AnsiCodePage = 1252;
    char32_t HighSurrogate = 0;
    // Offset in Out where the current cell began; "\trowd", EndCell and EndRow reset it.
    std::size_t CellStart = 0;
};

} // namespace

// Each call builds a new converter, so no state carries over from one call to the next.
std::string ZERozivRTFToANSI(const std::string& rtf) {
    return TRtfToText(rtf).Run();
}

const std::uint8_t* RteLoadOLEHead(TRteRTFOLEHeader& h, const std::uint8_t* p, std::size_t size) {
    // h is reset first, so after a nil return every field not yet reached is zero or empty.
    h = TRteRTFOLEHeader{};
    if (!p || size < 12)
        return nullptr;
    h.Version = ReadU32(p);
    h.Format = ReadU32(p + 4);
    h.ClassNameLen = ReadU32(p + 8);
    p += 12;
    size -= 12;
    // A name longer than the remaining bytes gives nil, and h keeps only Version, Format and
    // ClassNameLen.
    if (h.ClassNameLen > size)
        return nullptr;
    // The name runs to its NUL, at most ClassNameLen bytes; a length of 0 is an empty name.
    const std::size_t len = h.ClassNameLen;
    // For example, a ClassNameLen of 6 with the bytes "Abc\0\0\0" gives "Abc". If the six bytes
    // hold no NUL, all six are kept. In both cases p moves on by the full length.
    const void* nul = len ? std::memchr(p, 0, len) : nullptr;
    const std::size_t nameLen = nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - p) : len;
    h.ClassName.assign(reinterpret_cast<const char*>(p), nameLen);
    p += len;
    size -= len;
    if (size < 12)
        return nullptr;
    h.TopicLen = ReadU32(p);
    h.ItemLen = ReadU32(p + 4);
    h.DataSize = ReadU32(p + 8);
    // DataSize is not checked against the bytes that remain, so bounding the native data after the
    // header is up to the caller.
    return p + 12;
}

// ClassNameLen is written as stored, but the name is written with one NUL. A header read in and
// written back keeps its size only when ClassNameLen equals the name's length plus one.
void RteWriteOLEHead(const TRteRTFOLEHeader& h, TStream& s) {
    WriteU32(s, h.Version);
    WriteU32(s, h.Format);
    WriteU32(s, h.ClassNameLen);
    s.WriteBuffer(h.ClassName.c_str(), std::int64_t(h.ClassName.size()) + 1);
    WriteU32(s, h.TopicLen);
    WriteU32(s, h.ItemLen);
    WriteU32(s, h.DataSize);
}

// dest must hold 2 x count chars, and a count of 0 or less writes nothing. For example, the byte
// 0x3A becomes '3' then 'A'.
void RteBinToHex(const std::uint8_t* source, char* dest, int count) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        *dest++ = digits[source[i] >> 4];
        *dest++ = digits[source[i] & 15];
    }
}

// Characters that are not hexadecimal digits are skipped even between the two digits of a pair, so
// "1f-2 0" gives 0x1F, 0x20. dest must hold max bytes.
int RteHexToBin2(const char* source, std::uint8_t* dest, int max) {
    int written = 0;
    int high = -1;
    for (; *source && written < max; ++source) {
        const unsigned char c = std::uint8_t(*source);
        if (!FRteT_IsHexChar[c])
            continue;
        if (high < 0) {
            high = FRteT_HexCharValue[c];
        } else {
            dest[written++] = std::uint8_t(high * 16 + FRteT_HexCharValue[c]);
            high = -1;
        }
    }
    return written;
}

// The indexes only offset the two pointers and are not range-checked. memmove gives correct
// results when the ranges overlap, as in a shift inside one array.
void AttribCopy(TAttr* dest, int destIndex, const TAttr* source, int sourceIndex, int count) {
    if (!dest || !source || count <= 0)
        return;
    std::memmove(static_cast<void*>(dest + destIndex), source + sourceIndex,
                 std::size_t(count) * sizeof(TAttr));
}

// The index is not range-checked.
TAttr* AttribPtr(TAttr* attrs, int index) {
    return attrs ? attrs + index : nullptr;
}

} // namespace kx
