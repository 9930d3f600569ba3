/*
 * Maps font family names to installed families in a fixed order. Symbol and Wingdings go to a
 * Unicode fallback face plus a character mapping. Common Windows names go to listed
 * metric-compatible faces when those are installed. Chinese, Japanese and Korean Windows names go
 * to the first public family of their script, unless the name itself is installed. Anything else
 * passes through trimmed. ResolveFontFace memoizes each answer per exact input string under a
 * mutex, and MapSymbolChar and MapSymbolText rewrite text for a face whose Mapping is not None.
 */
#include "platform/graphics/FontResolver.h"

#include <QFontDatabase>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <map>
#include <mutex>

namespace kx {

namespace {

// Name is compared with the trimmed, lower-cased input, so entries must be written in lower case
// to match.
struct TFaceAlias {
    const char* Name;   // Windows family, lower case
    const char* Family; // installed face
};

// Families whose metrics documents rely on go to the metric-compatible faces by name.
constexpr TFaceAlias FaceAliases[] = {
    {"arial", "Liberation Sans"},
    {"helvetica", "Liberation Sans"},
    {"ms sans serif", "Liberation Sans"},
    {"microsoft sans serif", "Liberation Sans"},
    {"tahoma", "Liberation Sans"},
    {"verdana", "Liberation Sans"},
    {"segoe ui", "Liberation Sans"},
    {"ms shell dlg", "Liberation Sans"},
    {"ms shell dlg 2", "Liberation Sans"},
    {"arial narrow", "Liberation Sans Narrow"},
    {"times new roman", "Liberation Serif"},
    {"times", "Liberation Serif"},
    {"ms serif", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
    {"courier", "Liberation Mono"},
    {"lucida console", "Liberation Mono"},
    {"consolas", "Liberation Mono"},
    {"calibri", "Carlito"},
    {"cambria", "Caladea"},
};

// When Name matches, Script picks the writing system whose installed families are searched; the
// non-ASCII names are compared after decoding them from UTF-8.
struct TCjkFace {
    const char* Name; // Windows family, lower case (UTF-8)
    QFontDatabase::WritingSystem Script;
};

// The Chinese, Japanese and Korean families of Windows, which fontconfig does not know by name (it
// would give a face without their glyphs): each goes to an installed face of its script.
constexpr TCjkFace CjkFaces[] = {
    {"ms mincho", QFontDatabase::Japanese},
    {"ms pmincho", QFontDatabase::Japanese},
    {"ms gothic", QFontDatabase::Japanese},
    {"ms pgothic", QFontDatabase::Japanese},
    {"ms ui gothic", QFontDatabase::Japanese},
    {"meiryo", QFontDatabase::Japanese},
    {"meiryo ui", QFontDatabase::Japanese},
    {"yu gothic", QFontDatabase::Japanese},
    {"yu mincho", QFontDatabase::Japanese},
    {"\xef\xbd\x8d\xef\xbd\x93 \xe6\x98\x8e\xe6\x9c\x9d", QFontDatabase::Japanese}, // ＭＳ 明朝
    {"\xef\xbd\x8d\xef\xbd\x93 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf",
     QFontDatabase::Japanese}, // ＭＳ ゴシック
    {"simsun", QFontDatabase::SimplifiedChinese},
    {"nsimsun", QFontDatabase::SimplifiedChinese},
    {"simhei", QFontDatabase::SimplifiedChinese},
    {"kaiti", QFontDatabase::SimplifiedChinese},
    {"fangsong", QFontDatabase::SimplifiedChinese},
    {"dengxian", QFontDatabase::SimplifiedChinese},
    {"microsoft yahei", QFontDatabase::SimplifiedChinese},
    {"\xe5\xae\x8b\xe4\xbd\x93", QFontDatabase::SimplifiedChinese}, // 宋体
    {"\xe9\xbb\x91\xe4\xbd\x93", QFontDatabase::SimplifiedChinese}, // 黑体
    {"mingliu", QFontDatabase::TraditionalChinese},
    {"pmingliu", QFontDatabase::TraditionalChinese},
    {"microsoft jhenghei", QFontDatabase::TraditionalChinese},
    {"\xe6\x96\xb0\xe7\xb4\xb0\xe6\x98\x8e\xe9\xab\x94", QFontDatabase::TraditionalChinese}, // 新細明體
    {"malgun gothic", QFontDatabase::Korean},
    {"batang", QFontDatabase::Korean},
    {"batangche", QFontDatabase::Korean},
    {"gulim", QFontDatabase::Korean},
    {"gulimche", QFontDatabase::Korean},
    {"dotum", QFontDatabase::Korean},
    {"gungsuh", QFontDatabase::Korean},
    {"\xeb\xa7\x91\xec\x9d\x80 \xea\xb3\xa0\xeb\x94\x95", QFontDatabase::Korean}, // 맑은 고딕
    {"\xeb\xb0\x94\xed\x83\x95", QFontDatabase::Korean},                          // 바탕
    {"\xea\xb5\xb4\xeb\xa6\xbc", QFontDatabase::Korean},                          // 굴림
};

// The first installed face that fontconfig lists for the script, or an empty name.
QString FaceOfScript(QFontDatabase::WritingSystem script) {
    // Families come in the database's order, so the first one that Qt does not mark as private
    // wins.
    const QStringList families = QFontDatabase::families(script);
    for (const QString& f : families)
        if (!QFontDatabase::isPrivateFamily(f))
            return f;
    // An empty name makes Resolve move on to the next table entry, and in the end to the plain
    // name.
    return {};
}

// Faces tried for the Unicode equivalents of symbol-font characters.
constexpr const char* SymbolFallbacks[] = {"DejaVu Sans", "Liberation Sans"};

// Characters 0x20..0xFF of the Symbol font.
constexpr char16_t SymbolTable[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C,
    0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C,
    0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B,
    0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234,
    0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB,
    0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C,
    0x007D, 0x223C, 0x007F,
    // 0x80..0x9F have no characters
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190,
    0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026,
    0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282,
    0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0,
    0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7,
    0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0x00F0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB,
    0x23AC, 0x23AD, 0x00FF};

struct TSymbolChar {
    unsigned char Code;
    char16_t Unicode;
};

// Wingdings characters that have a Unicode equivalent in the common faces.
constexpr TSymbolChar WingdingsTable[] = {
    {0x21, 0x270F}, {0x22, 0x2702}, {0x23, 0x2701}, {0x28, 0x260E}, {0x29, 0x2706}, {0x2A, 0x2709},
    {0x36, 0x231B}, {0x37, 0x2328}, {0x3E, 0x2707}, {0x3F, 0x270D}, {0x41, 0x270C}, {0x45, 0x261C},
    {0x46, 0x261E}, {0x47, 0x261D}, {0x48, 0x261F}, {0x4A, 0x263A}, {0x4C, 0x2639}, {0x4E, 0x2620},
    {0x51, 0x2708}, {0x52, 0x263C}, {0x54, 0x2744}, {0x56, 0x271E}, {0x58, 0x2720}, {0x59, 0x2721},
    {0x5A, 0x262A}, {0x5B, 0x262F}, {0x5C, 0x0950}, {0x5D, 0x2638}, {0x5E, 0x2648}, {0x5F, 0x2649},
    {0x60, 0x264A}, {0x61, 0x264B}, {0x62, 0x264C}, {0x63, 0x264D}, {0x64, 0x264E}, {0x65, 0x264F},
    {0x66, 0x2650}, {0x67, 0x2651}, {0x68, 0x2652}, {0x69, 0x2653}, {0x6C, 0x25CF}, {0x6D, 0x274D},
    {0x6E, 0x25A0}, {0x6F, 0x25A1}, {0x71, 0x2751}, {0x72, 0x2752}, {0x73, 0x2B27}, {0x74, 0x29EB},
    {0x75, 0x25C6}, {0x76, 0x2756}, {0x77, 0x2B25}, {0x78, 0x2327}, {0x79, 0x2353}, {0x7A, 0x2318},
    {0x7B, 0x2740}, {0x7C, 0x273F}, {0x7D, 0x275D}, {0x7E, 0x275E}, {0x7F, 0x25AF}, {0x80, 0x24EA},
    {0x81, 0x2460}, {0x82, 0x2461}, {0x83, 0x2462}, {0x84, 0x2463}, {0x85, 0x2464}, {0x86, 0x2465},
    {0x87, 0x2466}, {0x88, 0x2467}, {0x89, 0x2468}, {0x8A, 0x2469}, {0x8B, 0x24FF}, {0x8C, 0x2776},
    {0x8D, 0x2777}, {0x8E, 0x2778}, {0x8F, 0x2779}, {0x90, 0x277A}, {0x91, 0x277B}, {0x92, 0x277C},
    {0x93, 0x277D}, {0x94, 0x277E}, {0x95, 0x277F}, {0x9E, 0x00B7}, {0x9F, 0x2022}, {0xA0, 0x25AA},
    {0xA1, 0x25CB}, {0xA2, 0x2B55}, {0xA4, 0x25C9}, {0xA5, 0x25CE}, {0xA7, 0x25AA}, {0xA8, 0x25FB},
    {0xAA, 0x2726}, {0xAB, 0x2605}, {0xAC, 0x2736}, {0xAD, 0x2734}, {0xAE, 0x2739}, {0xAF, 0x2735},
    {0xB1, 0x2316}, {0xB2, 0x27E1}, {0xB3, 0x2311}, {0xB5, 0x272A}, {0xB6, 0x2730}, {0xD5, 0x232B},
    {0xD6, 0x2326}, {0xD8, 0x27A2}, {0xDF, 0x2190}, {0xE0, 0x2192}, {0xE1, 0x2191}, {0xE2, 0x2193},
    {0xE8, 0x2794}, {0xEF, 0x21E6}, {0xF0, 0x21E8}, {0xF1, 0x21E7}, {0xF2, 0x21E9}, {0xF3, 0x2B04},
    {0xF4, 0x21F3}, {0xFB, 0x2718}, {0xFC, 0x2714}, {0xFD, 0x2612}, {0xFE, 0x2611},
};

// Trimming and lowering make lookups ignore case and surrounding spaces: " Arial " and "ARIAL"
// both give "arial".
QString Lower(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed().toLower();
}

// Fallbacks are tried in list order against all installed families, ignoring case; if none is
// installed, the generic name Sans is left for fontconfig to substitute.
QString SymbolFallbackFamily() {
    const QStringList families = QFontDatabase::families();
    for (const char* f : SymbolFallbacks)
        if (families.contains(QLatin1String(f), Qt::CaseInsensitive))
            return QLatin1String(f);
    return QStringLiteral("Sans");
}

TResolvedFace Resolve(const std::string& name) {
    const QString key = Lower(name);
    // The symbol names are checked before the aliases, so they always get a mapping together with
    // their fallback face.
    if (key == QLatin1String("symbol"))
        return {SymbolFallbackFamily(), TSymbolMapping::Symbol};
    if (key == QLatin1String("wingdings"))
        return {SymbolFallbackFamily(), TSymbolMapping::Wingdings};
    for (const TFaceAlias& a : FaceAliases) {
        // An alias whose target face is not installed is skipped, so the name falls through to the
        // later steps.
        if (key == QLatin1String(a.Name) && QFontDatabase::hasFamily(QLatin1String(a.Family)))
            return {QLatin1String(a.Family), TSymbolMapping::None};
    }
    for (const TCjkFace& c : CjkFaces) {
        // Substitution happens only when the Windows name itself is not installed; a machine that
        // has the real family keeps it.
        if (key == QString::fromUtf8(c.Name) && !QFontDatabase::hasFamily(key)) {
            const QString face = FaceOfScript(c.Script);
            if (!face.isEmpty())
                return {face, TSymbolMapping::None};
        }
    }
    // Anything else is left to fontconfig's substitution inside Qt's font matching.
    return {QString::fromUtf8(name.data(), qsizetype(name.size())).trimmed(), TSymbolMapping::None};
}

} // namespace

TResolvedFace ResolveFontFace(const std::string& name) {
    static std::mutex lock;
    // Keyed by the exact input, so "Arial" and "arial " are resolved and stored separately even
    // though they give the same answer. Entries are never removed, so fonts installed later do not
    // change an answer already cached.
    static std::map<std::string, TResolvedFace> cache;
    // The lock is held while Resolve queries the font database, so concurrent first lookups run
    // one after another instead of resolving the same name twice.
    std::lock_guard guard(lock);
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, Resolve(name)).first;
    return it->second;
}

char32_t MapSymbolChar(TSymbolMapping mapping, char32_t c) {
    if (mapping == TSymbolMapping::None)
        return c;
    char32_t code = c;
    // Symbol-font text often arrives in the private-use range; for example U+F061 becomes 0x61
    // before the lookup.
    if (code >= 0xF020 && code <= 0xF0FF)
        code -= 0xF000;
    // Control codes, and anything still above one byte after that step, are returned exactly as
    // given.
    if (code < 0x20 || code > 0xFF)
        return c;
    if (mapping == TSymbolMapping::Symbol)
        return SymbolTable[code - 0x20];
    // The Wingdings list is sparse and unsorted by need, so it is searched linearly.
    for (const TSymbolChar& s : WingdingsTable)
        if (s.Code == code)
            return s.Unicode;
    // A Wingdings code with no entry comes back as its low byte, not as the original private-use
    // character.
    return code;
}

QString MapSymbolText(TSymbolMapping mapping, const QString& text) {
    if (mapping == TSymbolMapping::None)
        return text;
    // Converting through UCS-4 keeps characters outside the Basic Multilingual Plane whole; each
    // result can take one or two UTF-16 units, so the reserve below is only a hint.
    const QList<uint> cps = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (uint cp : cps) {
        const char32_t m = MapSymbolChar(mapping, cp);
        out.append(QString::fromUcs4(&m, 1));
    }
    return out;
}

std::vector<std::string> InstalledFontFamilies() {
    std::vector<std::string> out;
    for (const QString& f : QFontDatabase::families())
        out.push_back(f.toStdString());
    // Sorting first lets unique drop every duplicate name; the sort compares bytes, so upper-case
    // names come before lower-case ones.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace kx
