/*
 * Converts text between UTF-8 and other character sets. Raw "ANSI" bytes are scanned with
 * Utf8Sequence, and any byte that does not start a valid sequence falls back to Windows-1252. A
 * named set first goes through NormalizeCharsetName, which tries the alias table, then the
 * Windows-125x name patterns, then the names it has already resolved, then an iconv probe. A
 * process-wide registry then builds one TCharsetTable per canonical name and caches it.
 * Single-byte sets convert through the table's Decode array and Encode map. Multi-byte sets use
 * iconv directly. The registry's mutex guards its three maps, and tables are kept until the
 * process exits.
 */
#include "platform/core/TextCodec.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kx {

namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8 and Windows-1252

// Code points of Windows-1252 bytes 0x80..0x9F; the unassigned bytes keep their own number.
const char32_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80..0x9F go through the table, for example 0x80 gives Cp1252High[0] and 0x9D gives
// 0x009D itself. Every other byte maps to the code point of the same number.
char32_t Cp1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : char32_t(byte);
}

// Length of the valid UTF-8 sequence at `pos` and its code point; 0 when the byte there does not
// start one.
size_t Utf8Sequence(std::string_view s, size_t pos, char32_t& cp) {
    // Reads without bounds checks, so callers must pass pos < s.size().
    const auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = at(pos);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t length;
    char32_t min;
    // Lead bytes 0xC0 and 0xC1 fall to the else branch, since they could only start overlong
    // two-byte forms. So do 0xF5..0xFF, which would go past U+10FFFF. For example "C3 A9" gives cp
    // 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length is 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input gives 0, so the caller handles the lead byte on
    // its own.
    if (s.size() - pos < length) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char b = at(pos + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below min 0x800), encoded surrogates, and F4
    // sequences above 0x10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Replaces surrogates and values above 0x10FFFF with U+FFFD before encoding, so the bytes written
// are always valid UTF-8. For example 0xE9 becomes 0xC0|0x03 and 0x80|0x29, that is C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp >= 0xD800 && (cp <= 0xDFFF || cp > 0x10FFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Calls `emit(codePoint)` for each character of "ANSI" text.
template <typename Emit> void ForEachAnsiChar(const std::string& bytes, Emit emit) {
    // An invalid position uses up only one byte, so each continuation byte of a broken sequence is
    // tried again on its own.
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t length = Utf8Sequence(bytes, i, cp);
        if (length == 0) {
            emit(Cp1252ToUnicode(static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            emit(cp);
            i += length;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// iconv

constexpr const char* Utf32Native = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// Owns one iconv conversion descriptor.
class TIconv {
public:
    // If iconv_open fails the handle is (iconv_t)-1; the object still exists and Valid reports the
    // failure.
    TIconv(const std::string& to, const std::string& from) : FHandle(iconv_open(to.c_str(), from.c_str())) {}
    ~TIconv() {
        if (Valid()) {
            iconv_close(FHandle);
        }
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    // Returns the conversion to its initial state.
    void Reset() { iconv(FHandle, nullptr, nullptr, nullptr, nullptr); }
    // Returns iconv's result, which is (size_t)-1 with errno set on error. It advances both
    // pointers and lowers both counts by what it used. The const_cast only fits the char**
    // parameter of iconv's signature.
    size_t Convert(const char*& in, size_t& inLeft, char*& out, size_t& outLeft) {
        return iconv(FHandle, const_cast<char**>(&in), &inLeft, &out, &outLeft);
    }
    // Writes what a stateful conversion needs to end in the initial state.
    size_t Flush(char*& out, size_t& outLeft) { return iconv(FHandle, nullptr, nullptr, &out, &outLeft); }

private:
    iconv_t FHandle;
};

// ---------------------------------------------------------------------------------------------
// Character set names

struct TCharsetAlias {
    const char* Key; // lower-case letters and digits only
    const char* Name;
};

// NormalizeCharsetName searches this table in order by AliasKey form. A key written with capitals
// or punctuation could never match.
const TCharsetAlias Aliases[] = {
    {"utf8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"usascii", "US-ASCII"},
    {"ascii", "US-ASCII"},
    {"ansix341968", "US-ASCII"},
    {"iso646us", "US-ASCII"},
    {"csascii", "US-ASCII"},
    {"iso88591", "ISO-8859-1"},
    {"iso885911987", "ISO-8859-1"},
    {"latin1", "ISO-8859-1"},
    {"l1", "ISO-8859-1"},
    {"cp819", "ISO-8859-1"},
    {"ibm819", "ISO-8859-1"},
    {"csisolatin1", "ISO-8859-1"},
    {"iso88592", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"csisolatin2", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"latin3", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"latin4", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"arabic", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"hebrew", "ISO-8859-8"},
    {"iso88599", "ISO-8859-9"},
    {"latin5", "ISO-8859-9"},
    {"iso885910", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso885911", "ISO-8859-11"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"latin9", "ISO-8859-15"},
    {"latin0", "ISO-8859-15"},
    {"iso885916", "ISO-8859-16"},
    {"koi8r", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"cskoi8r", "KOI8-R"},
    {"koi8u", "KOI8-U"},
    // Windows reads Shift_JIS, GB2312, Big5 and EUC-KR texts with its supersets of them.
    {"shiftjis", "CP932"},
    {"sjis", "CP932"},
    {"xsjis", "CP932"},
    {"mskanji", "CP932"},
    {"csshiftjis", "CP932"},
    {"windows31j", "CP932"},
    {"cp932", "CP932"},
    {"ms932", "CP932"},
    {"eucjp", "EUC-JP"},
    {"xeucjp", "EUC-JP"},
    {"iso2022jp", "ISO-2022-JP"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"gb2312", "CP936"},
    {"csgb2312", "CP936"},
    {"gbk", "CP936"},
    {"xgbk", "CP936"},
    {"cp936", "CP936"},
    {"ms936", "CP936"},
    {"windows936", "CP936"},
    {"euccn", "CP936"},
    {"gb18030", "GB18030"},
    {"big5", "CP950"},
    {"csbig5", "CP950"},
    {"xxbig5", "CP950"},
    {"cp950", "CP950"},
    {"euckr", "CP949"},
    {"cseuckr", "CP949"},
    {"ksc56011987", "CP949"},
    {"ksc5601", "CP949"},
    {"cp949", "CP949"},
    {"uhc", "CP949"},
    {"windows949", "CP949"},
    {"johab", "JOHAB"},
    {"cp437", "IBM437"},
    {"ibm437", "IBM437"},
    {"437", "IBM437"},
    {"cp850", "IBM850"},
    {"ibm850", "IBM850"},
    {"850", "IBM850"},
    {"cp852", "IBM852"},
    {"ibm852", "IBM852"},
    {"cp866", "IBM866"},
    {"ibm866", "IBM866"},
    {"macintosh", "MACINTOSH"},
    {"mac", "MACINTOSH"},
    {"macroman", "MACINTOSH"},
    {"xmacroman", "MACINTOSH"},
    {"csmacintosh", "MACINTOSH"},
    {"windows874", "WINDOWS-874"},
    {"cp874", "WINDOWS-874"},
    {"tis620", "WINDOWS-874"},
    {"utf16", "UTF-16"},
    {"utf16le", "UTF-16LE"},
    {"utf16be", "UTF-16BE"},
};

struct TCodePageName {
    int CodePage;
    const char* Name;
};

// CodePageToCharsetName searches this table in order before it tries "CP<number>" with iconv.
const TCodePageName CodePageNames[] = {
    {437, "IBM437"},        {850, "IBM850"},         {852, "IBM852"},
    {855, "IBM855"},        {857, "IBM857"},         {860, "IBM860"},
    {861, "IBM861"},        {862, "IBM862"},         {863, "IBM863"},
    {864, "IBM864"},        {865, "IBM865"},         {866, "IBM866"},
    {869, "IBM869"},        {874, "WINDOWS-874"},    {932, "CP932"},
    {936, "CP936"},         {949, "CP949"},          {950, "CP950"},
    {1200, "UTF-16LE"},     {1201, "UTF-16BE"},      {1250, "WINDOWS-1250"},
    {1251, "WINDOWS-1251"}, {1252, "WINDOWS-1252"},  {1253, "WINDOWS-1253"},
    {1254, "WINDOWS-1254"}, {1255, "WINDOWS-1255"},  {1256, "WINDOWS-1256"},
    {1257, "WINDOWS-1257"}, {1258, "WINDOWS-1258"},  {1361, "JOHAB"},
    {10000, "MACINTOSH"},   {10007, "MAC-CYRILLIC"}, {10029, "MAC-CENTRALEUROPE"},
    {20127, "US-ASCII"},    {20866, "KOI8-R"},       {20932, "EUC-JP"},
    {21866, "KOI8-U"},      {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},
    {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},       {51949, "CP949"},
    {54936, "GB18030"},     {65001, "UTF-8"},
};

// Also the answer for unknown names and code pages, and one of the two sets BuildTable fills
// without iconv.
const char* const Cp1252Name = "WINDOWS-1252";

// Keeps only ASCII letters and digits and lowers the capitals, so "ISO_8859-1" becomes "iso88591".
std::string AliasKey(const std::string& name) {
    std::string key;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            key += char(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += c;
        }
    }
    return key;
}

// Opens a descriptor from the name to UTF-32 just to see whether iconv accepts the name, then
// closes it at once.
bool IconvKnows(const std::string& name) {
    return TIconv(Utf32Native, name).Valid();
}

// ---------------------------------------------------------------------------------------------
// Code page tables

// One character set: the character of each single byte and, for single-byte sets, the way back.
struct TCharsetTable {
    std::string Name;
    // Becomes false as soon as any byte turns out to be a lead byte.
    bool SingleByte = true;
    // For multi-byte sets, lead bytes hold 0 and unassigned bytes hold U+FFFD.
    char32_t Decode[256] = {};
    // Filled only for single-byte sets.
    std::unordered_map<char32_t, unsigned char> Encode;
    std::mutex EncoderLock; // guards Encoder, which multi-byte sets use per character
    // Created lazily by EncodeCodePageChar. It is used only while EncoderLock is held.
    std::unique_ptr<TIconv> Encoder;
};

// emplace keeps the first entry, so when two bytes decode to one code point the lower byte is the
// one used for encoding.
void AddReverse(TCharsetTable& table, int firstByte, int lastByte) {
    for (int b = firstByte; b <= lastByte; ++b) {
        table.Encode.emplace(table.Decode[b], static_cast<unsigned char>(b));
    }
}

std::unique_ptr<TCharsetTable> BuildTable(const std::string& name) {
    auto table = std::make_unique<TCharsetTable>();
    table->Name = name;
    // US-ASCII decodes all 256 bytes as Windows-1252 but encodes only 0..127, so FromUtf8 to ASCII
    // turns anything higher into '?'.
    if (name == Cp1252Name || name == "US-ASCII") {
        // Built in: iconv leaves the unassigned Windows-1252 bytes undefined, and text labelled ASCII
        // often carries Windows-1252 bytes all the same.
        for (int b = 0; b < 256; ++b) {
            table->Decode[b] = Cp1252ToUnicode(static_cast<unsigned char>(b));
        }
        AddReverse(*table, 0, name == Cp1252Name ? 255 : 127);
        return table;
    }
    TIconv cd(Utf32Native, name);
    bool lead[256] = {};
    bool unassigned[256] = {};
    // Probes each byte alone from the initial state. Exactly one character marks an ordinary byte.
    // EINVAL (incomplete input), or success with zero or several characters, marks a lead byte.
    // Any other error marks the byte unassigned.
    for (int b = 0; b < 256; ++b) {
        // Resets before each byte so that shift state or a pending character left by the previous
        // probe cannot change the result.
        cd.Reset();
        const char byte = char(b);
        const char* in = &byte;
        size_t inLeft = 1;
        // Four slots, because a flush can hand out more than one character.
        char32_t produced[4] = {};
        char* out = reinterpret_cast<char*>(produced);
        size_t outLeft = sizeof produced;
        const size_t r = cd.Convert(in, inLeft, out, outLeft);
        // errno is read right after the call, before anything else can overwrite it.
        const int error = r == size_t(-1) ? errno : 0;
        if (error == 0) {
            cd.Flush(out, outLeft); // sets that wait for combining marks hand the character out here
        }
        const size_t count = (sizeof produced - outLeft) / sizeof(char32_t);
        if (error == EINVAL || (error == 0 && count != 1)) {
            lead[b] = true;
            table->SingleByte = false;
        } else if (error == 0) {
            table->Decode[b] = produced[0];
        } else {
            unassigned[b] = true;
            table->Decode[b] = char32_t(b); // as Windows decodes unassigned bytes
        }
    }
    // A set counts as single-byte only if each of the 256 bytes produced exactly one character by
    // itself.
    if (table->SingleByte) {
        AddReverse(*table, 0, 255);
    } else {
        // Here Decode serves only DecodeCodePageByte. Lead bytes become 0 and unassigned bytes
        // U+FFFD, replacing the values written during the probe.
        for (int b = 0; b < 256; ++b) {
            if (lead[b]) {
                table->Decode[b] = 0;
            } else if (unassigned[b]) {
                table->Decode[b] = 0xFFFD;
            }
        }
    }
    return table;
}

struct TRegistry {
    std::mutex Lock;
    // Holds every key the iconv probe resolved, including names that fell back to Windows-1252.
    std::map<std::string, std::string> Names; // alias key -> canonical name
    std::map<std::string, std::unique_ptr<TCharsetTable>> Tables;
    // Points into Tables, which never removes an entry.
    std::map<int, TCharsetTable*> CodePages;
};

TRegistry& Registry() {
    // A function-local static, built once on first use.
    static TRegistry registry;
    return registry;
}

// Tables are never freed, so the pointers stay valid for the life of the process.
TCharsetTable& TableFor(const std::string& canonicalName) {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    // operator[] inserts an empty slot that is filled right away. BuildTable runs under the
    // registry lock, so first uses of different sets wait on each other's 256 probes.
    auto& slot = registry.Tables[canonicalName];
    if (!slot) {
        slot = BuildTable(canonicalName);
    }
    return *slot;
}

TCharsetTable& TableForCodePage(int codePage) {
    // Per-thread cache of the last lookup, so a run of bytes in one code page skips the mutex.
    thread_local int lastCodePage = -1;
    thread_local TCharsetTable* lastTable = nullptr;
    if (codePage == lastCodePage && lastTable != nullptr) {
        return *lastTable;
    }
    TCharsetTable* table = nullptr;
    {
        TRegistry& registry = Registry();
        std::lock_guard lock(registry.Lock);
        auto it = registry.CodePages.find(codePage);
        if (it != registry.CodePages.end()) {
            table = it->second;
        }
    }
    // The lock is released first because TableFor and NormalizeCharsetName take the same
    // non-recursive mutex. Two threads that both miss store the same pointer, since TableFor
    // returns one table per name.
    if (table == nullptr) {
        table = &TableFor(NormalizeCharsetName(CodePageToCharsetName(codePage)));
        TRegistry& registry = Registry();
        std::lock_guard lock(registry.Lock);
        registry.CodePages[codePage] = table;
    }
    lastCodePage = codePage;
    lastTable = table;
    return *table;
}

// Both numbers take the symbol path in DecodeCodePageByte and EncodeCodePageChar, and no table is
// built for them.
bool IsSymbolCodePage(int codePage) {
    return codePage == 0 || codePage == 42;
}

// Multi-byte conversion of a whole text with iconv; undecodable bytes become U+FFFD.
std::string IconvToUtf8(const std::string& bytes, const std::string& name) {
    TIconv cd("UTF-8", name);
    std::string result;
    // An unknown name gives an empty string.
    if (!cd.Valid()) {
        return result;
    }
    const char* in = bytes.data();
    size_t inLeft = bytes.size();
    char buffer[4096];
    bool flushed = false;
    // Converts into 4096-byte chunks. E2BIG only means the chunk filled, so the loop appends it
    // and goes on. Once the input is used up, Flush writes any closing shift sequence and ends the
    // loop when it succeeds.
    while (!flushed) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        size_t r;
        if (inLeft > 0) {
            r = cd.Convert(in, inLeft, out, outLeft);
        } else {
            r = cd.Flush(out, outLeft);
            flushed = r != size_t(-1);
        }
        const int error = r == size_t(-1) ? errno : 0;
        result.append(buffer, sizeof buffer - outLeft);
        // Skips exactly one byte, writes U+FFFD and resets the state, then resumes. For example
        // "A" followed by an invalid byte gives "A" then U+FFFD.
        if (error == EILSEQ) {
            AppendUtf8(result, 0xFFFD);
            ++in;
            --inLeft;
            cd.Reset();
        } else if (error == EINVAL) {
            AppendUtf8(result, 0xFFFD); // a character cut off at the end
            inLeft = 0;
            cd.Reset();
        } else if (error != 0 && error != E2BIG) {
            break;
        }
    }
    return result;
}

// Encodes code points with iconv, one at a time so that each one that the set cannot hold becomes '?'.
bool IconvEncode(TIconv& cd, char32_t cp, std::string& out) {
    // Passes cp as native-endian UTF-32 bytes, to match the Utf32Native side of the descriptor. 32
    // bytes leave room for one character plus shift sequences.
    const char* in = reinterpret_cast<const char*>(&cp);
    size_t inLeft = sizeof cp;
    char buffer[32];
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    if (cd.Convert(in, inLeft, o, outLeft) == size_t(-1)) {
        return false;
    }
    out.append(buffer, sizeof buffer - outLeft);
    return true;
}

void IconvFlush(TIconv& cd, std::string& out) {
    char buffer[32];
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    // Appends whatever the flush wrote, even if it reports an error.
    cd.Flush(o, outLeft);
    out.append(buffer, sizeof buffer - outLeft);
}

} // namespace

// Copies valid sequences byte for byte. For example "caf" followed by 0xE9: 0xE9 is a three-byte
// lead with only one byte left, so it decodes as U+00E9 and is written as C3 A9.
std::string DecodeAnsi(const std::string& bytes) {
    std::string result;
    result.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t length = Utf8Sequence(bytes, i, cp);
        if (length == 0) {
            AppendUtf8(result, Cp1252ToUnicode(static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            result.append(bytes, i, length);
            i += length;
        }
    }
    return result;
}

std::string EscapeControls(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(bytes.size());
    const auto escape = [&](char kind, unsigned value, int digits) {
        shown += '\\';
        shown += kind;
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            shown += Hex[(value >> shift) & 0xF];
    };
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t length = Utf8Sequence(bytes, i, cp);
        if (length == 0) {
            escape('x', static_cast<unsigned char>(bytes[i]), 2);
            ++i;
            continue;
        }
        // Valid sequences are judged by code point, so only C0 controls, DEL and C1 controls are
        // escaped. Each escape is printable ASCII, and backslashes are kept, so escaping a second
        // time changes nothing.
        if (cp == '\n')
            shown += "\\n";
        else if (cp == '\r')
            shown += "\\r";
        else if (cp == '\t')
            shown += "\\t";
        else if (cp < 0x20 || cp == 0x7F)
            escape('x', unsigned(cp), 2);
        else if (cp >= 0x80 && cp <= 0x9F)
            escape('u', unsigned(cp), 4);
        else
            shown.append(bytes.substr(i, length));
        i += length;
    }
    return shown;
}

// The scan stops at the first invalid position. An empty string counts as valid.
bool IsValidUtf8(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t length = Utf8Sequence(bytes, i, cp);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::u32string Utf8ToUtf32(const std::string& text) {
    std::u32string result;
    // The byte count is an upper bound on the number of code points, so one reserve is enough.
    result.reserve(text.size());
    ForEachAnsiChar(text, [&](char32_t cp) { result += cp; });
    return result;
}

std::string Utf32ToUtf8(const std::u32string& text) {
    std::string result;
    result.reserve(text.size());
    for (char32_t cp : text) {
        AppendUtf8(result, cp);
    }
    return result;
}

// Code points come from Utf8Sequence or Cp1252ToUnicode, so none is above 0x10FFFF or a surrogate.
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    ForEachAnsiChar(text, [&](char32_t cp) {
        // For example U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and
        // the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            result += char16_t(0xD800 + (cp >> 10));
            result += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            result += char16_t(cp);
        }
    });
    return result;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Only a high surrogate directly followed by a low one forms a pair; D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            AppendUtf8(result, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(result, c); // a lone surrogate becomes U+FFFD there
        }
    }
    return result;
}

std::string NormalizeCharsetName(const std::string& charset) {
    const std::string key = AliasKey(charset);
    for (const TCharsetAlias& alias : Aliases) {
        if (key == alias.Key) {
            return alias.Name;
        }
    }
    // For example "windows-1251" gives the key "windows1251", whose page "1251" starts with "125",
    // so the result is "WINDOWS-1251".
    if (key.size() > 7 && key.compare(0, 7, "windows") == 0) {
        const std::string page = key.substr(7);
        if (page.size() == 4 && page.compare(0, 3, "125") == 0) {
            return "WINDOWS-" + page;
        }
    }
    // "CP1250" gives the key "cp1250", 6 characters, so its last four give "WINDOWS-1250".
    // "x-cp1250" works the same way with 7 characters.
    if ((key.size() == 6 && key.compare(0, 5, "cp125") == 0) ||
        (key.size() == 7 && key.compare(0, 6, "xcp125") == 0)) {
        return "WINDOWS-" + key.substr(key.size() - 4);
    }
    // Results are cached by alias key, so a later spelling that reduces to the same key gets
    // whatever the first spelling resolved to.
    TRegistry& registry = Registry();
    {
        std::lock_guard lock(registry.Lock);
        auto it = registry.Names.find(key);
        if (it != registry.Names.end()) {
            return it->second;
        }
    }
    // Any other name that iconv knows, as written; trimmed and upper-cased.
    std::string upper;
    // Drops spaces, control bytes and quotes but keeps the other punctuation iconv needs,
    // upper-casing ASCII letters. So ' "iso-2022-kr" ' becomes "ISO-2022-KR".
    for (char c : charset) {
        if (c > ' ' && c != '"' && c != '\'') {
            upper += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
    }
    // The lock is not held during the probe, so two threads may probe the same key. emplace keeps
    // the first result.
    std::string result = !upper.empty() && IconvKnows(upper) ? upper : std::string(Cp1252Name);
    std::lock_guard lock(registry.Lock);
    registry.Names.emplace(key, result);
    return result;
}

std::string ToUtf8(const std::string& bytes, const std::string& charset) {
    const std::string name = NormalizeCharsetName(charset);
    // UTF-8 goes through DecodeAnsi, so invalid bytes become Windows-1252 characters rather than
    // U+FFFD.
    if (name == "UTF-8") {
        return DecodeAnsi(bytes);
    }
    const TCharsetTable& table = TableFor(name);
    if (!table.SingleByte) {
        // A multi-byte set converts the whole text with iconv. Only the single-byte path below
        // uses the Decode table.
        return IconvToUtf8(bytes, name);
    }
    std::string result;
    result.reserve(bytes.size());
    for (char c : bytes) {
        AppendUtf8(result, table.Decode[static_cast<unsigned char>(c)]);
    }
    return result;
}

std::string FromUtf8(const std::string& text, const std::string& charset, bool* lossless) {
    bool kept = true;
    const std::string name = NormalizeCharsetName(charset);
    std::string result;
    // The UTF-8 target only repairs invalid bytes through DecodeAnsi, and kept stays true.
    if (name == "UTF-8") {
        result = DecodeAnsi(text);
    } else {
        TCharsetTable& table = TableFor(name);
        result.reserve(text.size());
        if (table.SingleByte) {
            // The input is read with ForEachAnsiChar, so invalid UTF-8 bytes count as Windows-1252
            // characters to encode.
            ForEachAnsiChar(text, [&](char32_t cp) {
                const auto it = table.Encode.find(cp);
                if (it != table.Encode.end()) {
                    result += char(it->second);
                } else {
                    result += '?';
                    kept = false;
                }
            });
        } else {
            // Each call opens its own descriptor, so no lock is needed. The last IconvFlush writes
            // any closing shift sequence.
            TIconv cd(name, Utf32Native);
            ForEachAnsiChar(text, [&](char32_t cp) {
                if (!IconvEncode(cd, cp, result)) {
                    // Return a stateful set to its initial state before the plain '?'.
                    IconvFlush(cd, result);
                    result += '?';
                    kept = false;
                }
            });
            IconvFlush(cd, result);
        }
    }
    if (lossless != nullptr) {
        *lossless = kept;
    }
    return result;
}

std::string CodePageToCharsetName(int codePage) {
    for (const TCodePageName& entry : CodePageNames) {
        if (entry.CodePage == codePage) {
            return entry.Name;
        }
    }
    // For example 1047 is not in the table, so the result is "CP1047" if iconv opens that name.
    // Zero and negative numbers go straight to Windows-1252.
    if (codePage > 0) {
        const std::string name = "CP" + std::to_string(codePage);
        if (IconvKnows(name)) {
            return name;
        }
    }
    return Cp1252Name;
}

// 0, 1 and any unlisted number give 1252. 2 gives 0, which IsSymbolCodePage treats as the symbol
// set.
int RtfCharsetToCodePage(int fcharset) {
    switch (fcharset) {
    case 0:
    case 1:
        return 1252;
    case 2:
        return 0;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
    case 255:
        return 437;
    default:
        return 1252;
    }
}

char32_t DecodeCodePageByte(int codePage, unsigned char byte) {
    if (IsSymbolCodePage(codePage)) {
        // For example byte 0x41 gives U+F041, while 0x0A stays 0x0A.
        return byte < 0x20 ? char32_t(byte) : char32_t(0xF000 + byte);
    }
    return TableForCodePage(codePage).Decode[byte];
}

bool EncodeCodePageChar(int codePage, char32_t ch, std::string& out) {
    if (IsSymbolCodePage(codePage)) {
        // Only control characters and U+F020..U+F0FF encode here. U+F041 gives byte 0x41, but a
        // plain 'A' gives false.
        if (ch < 0x20 || (ch >= 0xF020 && ch <= 0xF0FF)) {
            out += char(ch & 0xFF);
            return true;
        }
        return false;
    }
    TCharsetTable& table = TableForCodePage(codePage);
    if (table.SingleByte) {
        const auto it = table.Encode.find(ch);
        if (it == table.Encode.end()) {
            return false;
        }
        out += char(it->second);
        return true;
    }
    // One descriptor per table is shared, so the lock is held for the whole call. Reset clears the
    // state left by the previous character, and the flush after encoding makes this character's
    // bytes complete on their own.
    std::lock_guard lock(table.EncoderLock);
    if (!table.Encoder) {
        table.Encoder = std::make_unique<TIconv>(table.Name, Utf32Native);
    }
    table.Encoder->Reset();
    std::string bytes;
    // Bytes are gathered locally, so on failure nothing reaches out.
    if (!table.Encoder->Valid() || !IconvEncode(*table.Encoder, ch, bytes)) {
        return false;
    }
    IconvFlush(*table.Encoder, bytes);
    out += bytes;
    return true;
}

} // namespace kx
