// The HTML reader's tables, the parse loop over the decoded page, tags with their attribute slots,
// comments, entities, characters and paragraphs.
#include "richtext/model/reading/RteHTMLReader.h"

#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/reading/RteHTMLCharset.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/writing/RteHTMLWriter.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace kx {

bool RteReadAllNewHTPar = false;

// ---- tables -----------------------------------------------------------------------------------------------

void TRteHTSymTable::Add(const char* name, THTDefTyp kind, int p1, int p2) {
    if (FCount >= HTSymCount)
        throw Exception("HTSymCount too small");
    TRteHTSym& row = FRows[std::size_t(FCount++)];
    std::strncpy(row.Name, name, sizeof row.Name);
    row.Kind = kind;
    row.P1 = std::uint8_t(p1);
    row.P2 = std::uint8_t(p2);
}

const TRteHTSym* TRteHTSymTable::Find(const std::string& name, bool ignoreCase) const {
    // An empty name, or one longer than the field, never matches.
    if (name.empty() || name.size() > sizeof(TRteHTSym::Name))
        return nullptr;
    for (int i = 0; i < FCount; ++i) {
        const TRteHTSym& row = FRows[std::size_t(i)];
        // The whole field: a name ends where the field has its first NUL or is full.
        if (name.size() < sizeof row.Name && row.Name[name.size()] != 0)
            continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            char a = name[k], b = row.Name[k];
            if (ignoreCase) {
                a = a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a;
                b = b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b;
            }
            same = a == b;
        }
        if (same)
            return &row;
    }
    return nullptr;
}

// Built once, on the first call. P1 picks the case within a kind; headings carry their level 1-8
// in P2, and td and th share P1 2, told apart by P2. All names are lower case, and ReadHTCode
// lowers tag names before the lookup.
const TRteHTSymTable& rgsymHT() {
    static const TRteHTSymTable table = [] {
        TRteHTSymTable t;
        t.Add("body", htdDefs, 0, 0);
        t.Add("title", htdDefs, 1, 0);
        t.Add("basefont", htdDefs, 2, 0);
        t.Add("b", htdAttr, 1, 0);
        t.Add("strong", htdAttr, 1, 0);
        t.Add("u", htdAttr, 2, 0);
        t.Add("i", htdAttr, 3, 0);
        t.Add("em", htdAttr, 3, 0);
        t.Add("sub", htdAttr, 4, 0);
        t.Add("sup", htdAttr, 5, 0);
        t.Add("pre", htdAttr, 6, 0);
        t.Add("font", htdAttr, 7, 0);
        t.Add("small", htdAttr, 8, 0);
        t.Add("table", htdTable, 0, 0);
        t.Add("tr", htdTable, 1, 0);
        t.Add("left", htdAlign, 0, 0);
        t.Add("center", htdAlign, 1, 0);
        t.Add("right", htdAlign, 2, 0);
        t.Add("justified", htdAlign, 3, 0);
        t.Add("justify", htdAlign, 3, 0);
        t.Add("img", htdImage, 0, 0);
        t.Add("a", htdAnchor, 0, 0);
        t.Add("ul", htdList, 1, 0);
        t.Add("ol", htdList, 2, 0);
        t.Add("dl", htdList, 3, 0);
        t.Add("p", htdPar, 0, 0);
        t.Add("li", htdPar, 1, 0);
        t.Add("td", htdPar, 2, 1);
        t.Add("th", htdPar, 2, 2);
        const char* const headings[] = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"};
        for (int n = 1; n <= 8; ++n)
            t.Add(headings[n - 1], htdPar, 3, n);
        t.Add("div", htdList, 0, 0);
        t.Add("br", htdNewLine, 0, 0);
        t.Add("hr", htdSpecial, 1, 0);
        t.Add("html", htdHTML, 1, 0);
        t.Add("head", htdIgnore, 1, 0);
        return t;
    }();
    return table;
}

const std::array<TRteHTStyle, 7> HTStyle{{
    {"h1", "", 22, {}, paralCenter, 200, 250, 0, 0, ""},
    {"h2", "", 15, {afsBold}, paralLeft, 200, 250, 0, 0, ""},
    {"h3", "", 15, {afsItalic}, paralLeft, 200, 200, 288, 288, ""},
    {"h4", "", 12, {afsBold}, paralLeft, 100, 100, 576, 576, ""},
    {"h5", "", 12, {afsItalic}, paralLeft, 100, 0, 576, 576, ""},
    {"h6", "", 12, {afsBold}, paralLeft, 100, 0, 864, 864, ""},
    {"pre", "Courier New", 10, {}, paralLeft, 0, 0, 0, 0, ""},
}};

const std::array<TRteHTColorName, 16> RteHTColorNames{{
    {"black", 0, 0, 0},
    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},
    {"olive", 128, 128, 0},
    {"navy", 0, 0, 128},
    {"purple", 128, 0, 128},
    {"teal", 0, 128, 128},
    {"silver", 192, 192, 192},
    {"gray", 128, 128, 128},
    {"red", 255, 0, 0},
    {"lime", 0, 255, 0},
    {"yellow", 255, 255, 0},
    {"blue", 0, 0, 255},
    {"fuchsia", 255, 0, 255},
    {"aqua", 0, 255, 255},
    {"white", 254, 254, 254},
}};

namespace {

// The names of HTML 4 beyond the shared entity table (and "apos"): a page written by another
// program uses them, and a character lost is text lost.
struct TNamedChar {
    const char* Name;
    char32_t Char;
};
// Searched after the shared table, so a name found in both gives the shared table's character.
constexpr TNamedChar MoreEntities[] = {
    {"apos", 39},     {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},   {"scaron", 353},
    {"Yuml", 376},    {"fnof", 402},    {"circ", 710},    {"tilde", 732},    {"Alpha", 913},
    {"Beta", 914},    {"Gamma", 915},   {"Delta", 916},   {"Epsilon", 917},  {"Zeta", 918},
    {"Eta", 919},     {"Theta", 920},   {"Iota", 921},    {"Kappa", 922},    {"Lambda", 923},
    {"Mu", 924},      {"Nu", 925},      {"Xi", 926},      {"Omicron", 927},  {"Pi", 928},
    {"Rho", 929},     {"Sigma", 931},   {"Tau", 932},     {"Upsilon", 933},  {"Phi", 934},
    {"Chi", 935},     {"Psi", 936},     {"Omega", 937},   {"alpha", 945},    {"beta", 946},
    {"gamma", 947},   {"delta", 948},   {"epsilon", 949}, {"zeta", 950},     {"eta", 951},
    {"theta", 952},   {"iota", 953},    {"kappa", 954},   {"lambda", 955},   {"mu", 956},
    {"nu", 957},      {"xi", 958},      {"omicron", 959}, {"pi", 960},       {"rho", 961},
    {"sigmaf", 962},  {"sigma", 963},   {"tau", 964},     {"upsilon", 965},  {"phi", 966},
    {"chi", 967},     {"psi", 968},     {"omega", 969},   {"thetasym", 977}, {"upsih", 978},
    {"piv", 982},     {"ensp", 8194},   {"emsp", 8195},   {"thinsp", 8201},  {"zwnj", 8204},
    {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},    {"lsquo", 8216},   {"rsquo", 8217},
    {"sbquo", 8218},  {"ldquo", 8220},  {"rdquo", 8221},  {"bdquo", 8222},   {"dagger", 8224},
    {"Dagger", 8225}, {"bull", 8226},   {"hellip", 8230}, {"permil", 8240},  {"prime", 8242},
    {"Prime", 8243},  {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254},   {"euro", 8364},
    {"image", 8465},  {"weierp", 8472}, {"real", 8476},   {"trade", 8482},   {"alefsym", 8501},
    {"larr", 8592},   {"uarr", 8593},   {"rarr", 8594},   {"darr", 8595},    {"harr", 8596},
    {"crarr", 8629},  {"lArr", 8656},   {"uArr", 8657},   {"rArr", 8658},    {"dArr", 8659},
    {"hArr", 8660},   {"forall", 8704}, {"part", 8706},   {"exist", 8707},   {"empty", 8709},
    {"nabla", 8711},  {"isin", 8712},   {"notin", 8713},  {"ni", 8715},      {"prod", 8719},
    {"sum", 8721},    {"minus", 8722},  {"lowast", 8727}, {"radic", 8730},   {"prop", 8733},
    {"infin", 8734},  {"ang", 8736},    {"and", 8743},    {"or", 8744},      {"cap", 8745},
    {"cup", 8746},    {"int", 8747},    {"there4", 8756}, {"sim", 8764},     {"cong", 8773},
    {"asymp", 8776},  {"ne", 8800},     {"equiv", 8801},  {"le", 8804},      {"ge", 8805},
    {"sub", 8834},    {"sup", 8835},    {"nsub", 8836},   {"sube", 8838},    {"supe", 8839},
    {"oplus", 8853},  {"otimes", 8855}, {"perp", 8869},   {"sdot", 8901},    {"lceil", 8968},
    {"rceil", 8969},  {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001},    {"rang", 9002},
    {"loz", 9674},    {"spades", 9824}, {"clubs", 9827},  {"hearts", 9829},  {"diams", 9830},
};

// The character of an entity name (letter case counts), 0 for an unknown name. The shared table
// comes first, so "frasl" is "/".
char32_t EntityChar(const std::string& name) {
    // Linear, case-sensitive searches: "Alpha" and "alpha" give different characters.
    for (const TRteHTMLEntity& e : rtespch)
        if (name == e.Name)
            return RteHTMLEntityChar(e);
    for (const TNamedChar& e : MoreEntities)
        if (name == e.Name)
            return e.Char;
    return 0;
}

// The character of a numeric reference's digits ("65", "x41"); 0 when they give none. References
// to 128-159 mean the Windows-1252 characters there, as in every browser.
char32_t NumericChar(const std::string& digits) {
    // Trace: "x41" is hex, so i starts at 1; the value goes 4, then 65, giving 'A'. Any other
    // character ("65a"), a bare "x", or an empty text gives 0.
    std::uint32_t value = 0;
    std::size_t i = 0;
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex)
        i = 1;
    if (i >= digits.size())
        return 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0; // a conversion error gives nothing
        value = value * (hex ? 16 : 10) + std::uint32_t(d);
        // Checked after each digit, so the value never overflows: a number past 0x10FFFF gives the
        // replacement character at once.
        if (value > 0x10FFFF)
            return 0xFFFD;
    }
    // e.g. "&#150;" gives the character Windows-1252 holds at byte 150, not the C1 control 150.
    if (value >= 0x80 && value < 0xA0)
        return DecodeCodePageByte(1252, std::uint8_t(value));
    // Surrogate code points cannot stand alone, so they give the replacement character.
    if (value >= 0xD800 && value <= 0xDFFF)
        return 0xFFFD;
    return value;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends a code point as UTF-8 unless the text would grow beyond max bytes.
void AppendLimited(std::string& text, int c, std::size_t max) {
    const std::string bytes = Utf32ToUtf8(std::u32string(1, char32_t(c)));
    if (text.size() + bytes.size() <= max)
        text += bytes;
}

// Character references in an attribute value ("a.php?x=1&amp;y=2") stand for their characters.
std::string DecodeReferences(const std::string& value) {
    if (value.find('&') == std::string::npos)
        return value;
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::size_t semi = value[i] == '&' ? value.find(';', i) : std::string::npos;
        if (semi != std::string::npos && semi - i <= 21) {
            const std::string name = value.substr(i + 1, semi - i - 1);
            const char32_t c =
                !name.empty() && name[0] == '#' ? NumericChar(name.substr(1)) : EntityChar(name);
            if (c != 0) {
                out += Utf32ToUtf8(std::u32string(1, c));
                i = semi;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Progress is reported once more than this many characters have been read since the last report.
constexpr std::size_t GaugeStep = 64 * 1024;

} // namespace

// ---- the reader -------------------------------------------------------------------------------------------

TRteHTMLReader::TRteHTMLReader() = default;
TRteHTMLReader::~TRteHTMLReader() = default;

// Null when the text is not a TRteRTFTextIo.
TRteRTFTextIo* TRteHTMLReader::Io() const {
    return dynamic_cast<TRteRTFTextIo*>(FMemo());
}

// -1 at the end; the parse loop also ends on a code point 0.
int TRteHTMLReader::Next() {
    return FPos < FText.size() ? int(FText[FPos++]) : -1;
}

int TRteHTMLReader::Peek(int ahead) const {
    const std::size_t at = FPos + std::size_t(ahead);
    return at < FText.size() ? int(FText[at]) : -1;
}

// Leading spaces are skipped, then every digit up to the next space counts and anything else is
// ignored: "12px" gives 12, "1,5" gives 15, "-3" gives 3. The value is capped at 1000000000;
// without digits the default is returned.
int TRteHTMLReader::ReadInteger(const std::string& text, int defaultValue) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool digit = false;
    long long value = 0;
    for (; i < text.size() && text[i] != ' '; ++i)
        if (text[i] >= '0' && text[i] <= '9') {
            digit = true;
            value = std::min<long long>(value * 10 + (text[i] - '0'), 1000000000);
        }
    return digit ? int(value) : defaultValue;
}

// The pointer leads into AttrValues, whose contents the next ReadHTCode replaces.
void* TRteHTMLReader::GetPar(const char* name) {
    const std::string* value = name ? Attr(name) : nullptr;
    return value ? const_cast<char*>(value->c_str()) : nullptr;
}

const char* TRteHTMLReader::TagParam(const std::string& name) const {
    const std::string* value = Attr(name.c_str());
    return value ? value->c_str() : nullptr;
}

// Only the first FilledSlots slots are searched; the first case-insensitive match wins and empty
// names are skipped.
const std::string* TRteHTMLReader::Attr(const char* name) const {
    for (int i = 0; i < FilledSlots; ++i)
        if (!AttrNames[std::size_t(i)].empty() && CompareTextIgnoreCase(AttrNames[std::size_t(i)], name) == 0)
            return &AttrValues[std::size_t(i)];
    return nullptr;
}

bool TRteHTMLReader::LineHasChars() const {
    return CurLine && CurLine->Len > 0;
}

bool TRteHTMLReader::LineHoldsText() const {
    // Unlike LineHasChars, this also counts an empty line that has a Prev.
    return CurLine && (CurLine->Len > 0 || CurLine->Prev);
}

// ---- parse --------------------------------------------------------------------------------------------

int TRteHTMLReader::Parse(TStream& stream, TParagraph*& firstPar) {
    // Counters and the state stack are reset before the argument check, so a failed call leaves
    // them cleared.
    ErrorCode = 0;
    ListLevel = 0;
    TableColor = 0;
    CommentCount = 0;
    StateStack.clear();
    IgnoreText = false;
    if (!Header || !FMemo())
        throw Exception("Wrong Arguments");
    // A size of 0 is the default font size; it reads on in the size class that holds it.
    BaseSizeClass = RteHTMLFontSize(CurAttr.Size != 0 ? CurAttr.Size : DefaultFontSize);
    // Init runs only while Stream is unset; ReadPage always reads from Stream.
    if (!Stream)
        Init(stream);
    CurAttr.Size = std::uint8_t(RteHTMLReadPoints(BaseSizeClass));
    if (AutomaticText)
        CurAttr.Style.Include(afsAutomatic);
    ResetPageState();

    TRteRTFText* memo = FMemo();
    bool gaugeOpen = false;
    try {
        ReadPage();

        // The first paragraph goes back through firstPar; SavedPar copies it for GetNewParagraph
        // to restore from later.
        StartParagraph(LineCapacity);
        firstPar = CurPar;
        CurPar->Props.Include(paprMustReformat);
        CurPar->IndentFirst = 0;
        CurPar->IndentLeft = 0;
        CurPar->Align = paralLeft;
        CurPar->SpaceAfter = 50;
        SavedPar = *CurPar;
        PendingBlanks = 0;
        AtParStart = true;

        // Gauge units are 1024 decoded characters, the total plus one so that a short page still
        // counts as 1.
        memo->RteGaugeIn(int((FText.size() >> 10) + 1));
        gaugeOpen = true;
        std::size_t lastReport = 0;
        int last = 0;
        for (;;) {
            const int ch = Next();
            if (ch < 1)
                break;
            if (FPos - lastReport > GaugeStep) {
                lastReport = FPos;
                memo->RteGaugeInc(int(FPos >> 10));
            }
            const int previous = last;
            last = ch;
            // Inside ignored text, only "<" and "&" are processed, so a closing tag can still end
            // the ignored part.
            if (IgnoreText && !InTitle && ch != '<' && ch != '&')
                continue; // nothing of the head reaches the text, not even its blanks
            TakeChar(ch, previous);
        }
        // A table the page never closes ends with it: its last row gets its cells.
        if (InTable && ColumnIndex > 0)
            CompleteRow();
        // Puts the stream just past the bytes the page consumed (a NUL end included) and empties
        // the buffer, so reading can go on after the page.
        Stream->SetPosition(FStreamEnd);
        BufferStart = FStreamEnd;
        BufferSize = BufferPos = 0;
        memo->RteGaugeOut();
        gaugeOpen = false;
        // Attributes left pushed by unclosed tags are popped, so CurAttr returns to the state
        // saved by the outermost unclosed push.
        while (!StateStack.empty())
            PopState();
    } catch (...) {
        // Frees the decoded text and closes the gauge if it is open, then throws the same
        // exception on.
        ErrorCode = 3;
        FText = std::u32string();
        if (gaugeOpen)
            memo->RteGaugeOut();
        throw;
    }
    FText = std::u32string();
    return 0;
}

// The reading state of a page: no title, list, table or object open, nothing counted yet.
void TRteHTMLReader::ResetPageState() {
    InTitle = Preformatted = Verbatim = false;
    CurObject = nullptr;
    ObjectReadsChars = SkipNextBreak = ReuseParagraph = false;
    NewParAfterHeading = ParInItem = RestoreParProps = false;
    ListIndent = 0;
    ListRecords = {};
    InTable = NestedTable = TableBorder = WidthSeen = false;
    TableColumns = ColumnIndex = ColumnShare = RunningStart = 0;
    RowSpans = {};
    FObjects = FFootnotes = 0;
    FFillCells = 0;
    FTablesScanned = false;
    FTableScans.clear();
    FBookmarks.clear();
    FBookmarksLoaded = false;
    // Saves CurAttr after Parse has set its size, so the saved state holds the base size.
    SavedAttr = CurAttr;
}

// The whole page from the stream's position, decoded into the text the parse walks.
void TRteHTMLReader::ReadPage() {
    // The budget is checked before reserving, from the stream's size, and again after each 64 KiB
    // block, so a stream whose size is wrong is still bounded.
    std::string bytes;
    const std::int64_t start = Stream->GetPosition();
    const std::int64_t size = Stream->GetSize() - start;
    if (size > 0) {
        CheckAllocation("HTML page", AllocationBytes({size, 5}));
        bytes.reserve(std::size_t(size));
    }
    char block[65536];
    for (std::int64_t n; (n = Stream->Read(block, sizeof block)) > 0;) {
        bytes.append(block, std::size_t(n));
        CheckAllocation("HTML page", AllocationBytes({std::int64_t(bytes.size()), 5}));
    }
    std::size_t consumed = 0;
    FText = RteHTMLDecode(bytes, consumed);
    FPos = 0;
    // FStreamEnd counts only the consumed bytes, not any bytes after a NUL that ends the page.
    FStreamEnd = start + std::int64_t(consumed);
}

// One character of the page: a tag, an entity, text or white space; other control characters are
// dropped.
void TRteHTMLReader::TakeChar(int ch, int previous) {
    if (ch == '<') {
        ReadHTCode();
    } else if (ch == '&') {
        // A run of blanks before an entity becomes one space.
        if (PendingBlanks > 0) {
            PrintChar(32);
            PendingBlanks = 0;
        }
        ReadSpecial();
    } else if (ch >= 33) {
        // However many blanks were pending, one space is printed: "a \n  b" gives "a b".
        if (PendingBlanks > 0)
            PrintChar(32);
        PrintChar(ch);
        PendingBlanks = 0;
        // A visible character ends the paragraph start unless it goes to the title or is ignored.
        AtParStart = AtParStart && (InTitle || IgnoreText);
    } else if (ch == 32 || ch == 9 || ch == 8) {
        // In preformatted or verbatim text, blanks are kept one by one. Elsewhere, blanks count
        // only once the title has text, or once the paragraph's start is past, so leading blanks
        // are dropped.
        if (Preformatted || Verbatim)
            PrintChar(ch);
        else if (InTitle ? !Header->Title.empty() : !AtParStart)
            ++PendingBlanks;
    } else if (ch == 13 || (ch == 10 && previous != 13)) {
        // Lines end with CR LF, a lone CR or (in files made on Linux) a lone LF.
        if (Verbatim) {
            PrintChar(13);
        } else if (Preformatted) {
            // In a preformatted table cell a line end breaks the line in the cell; outside a table
            // it starts a paragraph with no space before or after.
            if (InTable) {
                LineBreak();
            } else {
                GetNewParagraph();
                CurPar->SpaceBefore = 0;
                CurPar->SpaceAfter = 0;
            }
        } else if (!AtParStart) {
            ++PendingBlanks;
        }
    }
}

// ---- characters and paragraphs ------------------------------------------------------------------------

void TRteHTMLReader::PrintChar(int ch) {
    // Title characters below 32 are dropped.
    if (InTitle) {
        if (ch >= 32)
            Header->Title += Utf32ToUtf8(std::u32string(1, char32_t(ch)));
        return;
    }
    if (IgnoreText)
        return;
    // The paragraph now holds text, so GetNewParagraph must not reuse it.
    ReuseParagraph = false;
    // While an object reads characters, they go to it and not to the text.
    if (ObjectReadsChars && CurObject) {
        CurObject->ReadHTMLCodeChar(char32_t(ch), *this);
        return;
    }
    TRteTextReader::PrintChar(ch);
}

void TRteHTMLReader::LineBreak() {
    // Line breaks are not stored in the title, in ignored text or while an object reads
    // characters.
    if (IgnoreText || InTitle || (ObjectReadsChars && CurObject))
        return;
    ReuseParagraph = false;
    StoreChar(RteLineBreakChar, CurAttr, 200);
}

void TRteHTMLReader::ObjectChar(const TTextObj& entry, bool always) {
    // A blank before the object's tag stands before the object.
    if (PendingBlanks > 0 && !IgnoreText && !InTitle) {
        PrintChar(32);
        PendingBlanks = 0;
    }
    // The object's reference stands in the attribute for this character only; a bookmark around it
    // keeps its own.
    const TAttr saved = CurAttr;
    CurAttr.Style.Include(afsIsObject);
    CurAttr.ObjectNo = entry.Number;
    if (always)
        PrintAChar(RteObjectChar);
    else
        PrintChar(RteObjectChar);
    CurAttr.Style = saved.Style;
    CurAttr.ObjectNo = saved.ObjectNo;
}

// Ignored text makes no paragraph. Indents come once from SavedPar when RestoreParProps is set;
// otherwise every indent is ListIndent inside a list and 0 outside. Style, alignment and
// SpaceAfter 50 are reset, and the preformat flag follows Preformatted.
void TRteHTMLReader::GetNewParagraph() {
    if (IgnoreText)
        return;
    // Only an empty paragraph is reused: text is never taken into the next paragraph's properties.
    if (!ReuseParagraph || LineHoldsText())
        NewParagraph();
    ReuseParagraph = false;
    TParagraph* p = CurPar;
    if (RestoreParProps) {
        p->IndentFirst = SavedPar.IndentFirst;
        p->IndentLeft = SavedPar.IndentLeft;
        p->IndentRight = SavedPar.IndentRight;
        p->SpaceBefore = SavedPar.SpaceBefore;
        RestoreParProps = false;
    } else {
        p->IndentRight = 0;
        p->IndentFirst = p->IndentLeft = std::int16_t(ListLevel >= 1 ? ListIndent : 0);
    }
    p->Style = 0;
    p->Align = paralLeft;
    p->SpaceAfter = 50;
    PendingBlanks = 0;
    AtParStart = true;
    if (Preformatted)
        p->Props.Include(paprPreformat);
    else
        p->Props.Exclude(paprPreformat);
    p->Props.Include(paprMustReformat);
}

void TRteHTMLReader::PushState() {
    StateStack.push_back(CurAttr);
}

void TRteHTMLReader::PopState() {
    // An extra closing tag with nothing pushed leaves CurAttr as it is.
    if (StateStack.empty())
        return;
    CurAttr = StateStack.back();
    StateStack.pop_back();
}

// ---- objects, footnotes, tag fields -------------------------------------------------------------------

TTextObj* TRteHTMLReader::AddObject(TRteObject* object) {
    // The text takes the object from here; FObjects counts it toward MaxObjects, which TagField
    // checks.
    TRteRTFText* memo = FMemo();
    TTextObj* e = memo->TxtObjAdd(object);
    object->RTFEngine = memo;
    object->TextObj = e;
    ++FObjects;
    return e;
}

// The note's text is stored as code points, and a "!" marks it in the text with the note's number.
// CommentCount numbers the notes. Insert-point and automatic styles are taken off for the marker
// and stay off afterwards; hidden is put back only as it was before.
bool TRteHTMLReader::FootnoteChar(const std::string& text, bool hidden) {
    // A note whose character would not be stored is not made.
    if (IgnoreText || InTitle || FFootnotes >= MaxFootnotes)
        return false;
    ++CommentCount;
    ++FFootnotes;
    TFootnote* f = FMemo()->FootnoteAdd(33, CommentCount, std::string());
    f->Buffer = Utf8ToUtf32(text);
    f->Extra = 1;
    const bool wasHidden = CurAttr.Style.Has(afsHidden);
    CurAttr.Style.Include(afsIsFootnote);
    CurAttr.ObjectNo = f->Number;
    if (hidden)
        CurAttr.Style.Include(afsHidden);
    CurAttr.Style.Exclude(afsIsInsertpoint);
    CurAttr.Style.Exclude(afsAutomatic);
    PrintChar(33);
    CurAttr.Style.Exclude(afsIsFootnote);
    CurAttr.ObjectNo = 0;
    if (hidden && !wasHidden)
        CurAttr.Style.Exclude(afsHidden);
    return true;
}

// Beyond MaxObjects no field is made and the tag is dropped. A closing tag loses the right
// corners; an opening tag whose name does not start with "!" loses the left ones; a comment field
// ("!--") keeps both.
void TRteHTMLReader::TagField(const std::string& code, const std::string& tag, bool closing) {
    if (FObjects >= MaxObjects)
        return;
    auto field = std::make_unique<TRteTagField>(nullptr);
    field->SetCode(code);
    field->SetTag(tag);
    TRteTagField::TRteObjectFieldFrameOpt options = field->GetBoxOpt();
    if (closing)
        options &= ~TRteTagField::TRteObjectFieldFrameOpt(TRteTagField::rtefoCornersRight);
    else if (tag.empty() || tag[0] != '!')
        options &= ~TRteTagField::TRteObjectFieldFrameOpt(TRteTagField::rtefoCornersLeft);
    field->SetBoxOpt(options);
    TTextObj* e = AddObject(field.release());
    ObjectChar(*e, true);
}

// ---- tags ---------------------------------------------------------------------------------------------

void TRteHTMLReader::ReadHTCode() {
    // Runs after the "<" is read: FTagStart is the position of that "<", and every slot is cleared
    // first.
    FTagStart = FPos - 1;
    TagName.clear();
    for (std::string& s : AttrNames)
        s.clear();
    for (std::string& s : AttrValues)
        s.clear();
    TagText.clear();
    const bool field = HTMLStoreComment == shcField;
    enum { mName, mAttrName, mValue } mode = mName;
    std::string name;
    int nameChars = 0;
    int slot = 0;
    int quote = 0;
    bool innerLt = false;
    // Trace: for `img src="a.png" width=20` the name ends at the blank; "src" fills slot 0 up to
    // "=", the quotes enclose "a.png", and the closing quote moves to slot 1, which takes
    // width=20. Blanks with an empty name use no slot up.
    for (;;) {
        const int c = Next();
        if (c < 1 || c == '>')
            break;
        // "<!--" may appear at any point before an inner "<"; the rest of the comment is read by
        // ReadHTComment, not by this loop.
        if (c == '!' && !innerLt && Peek(0) == '-' && Peek(1) == '-') {
            FPos += 2;
            std::string comment;
            // False means comments are not kept: the comment is consumed and nothing is stored.
            if (!ReadHTComment(comment))
                return;
            // shcFootnote gives a visible note; every other mode that keeps comments, apart from
            // shcField, gives a hidden one.
            if (HTMLStoreComment == shcField)
                TagField(comment, "!--", false);
            else
                FootnoteChar(comment, HTMLStoreComment != shcFootnote);
            return;
        }
        // TagText keeps every character but "<" and the ending ">", so "<" + TagText + ">"
        // rebuilds the tag for a field.
        if (field && c != '<')
            TagText += Utf32ToUtf8(std::u32string(1, char32_t(c)));
        if (c == '<')
            innerLt = true;
        if (mode == mName) {
            if (IsBlank(c) || c == '<') {
                mode = mAttrName;
            } else if (nameChars < MaxTagName) {
                name += Utf32ToUtf8(std::u32string(1, char32_t(c)));
                ++nameChars;
            }
            continue;
        }
        if (slot >= FilledSlots)
            continue; // attributes beyond the last slot are dropped
        std::string& attrName = AttrNames[std::size_t(slot)];
        std::string& attrValue = AttrValues[std::size_t(slot)];
        // A quote of the other kind inside a quoted part is taken as a plain character.
        if (c == '"' || c == '\'') {
            if (quote == 0) {
                quote = c;
                continue;
            }
            if (quote == c) {
                // A quoted value ends with its quotation mark ("<img src="a.png"/>").
                quote = 0;
                if (mode == mValue) {
                    ++slot;
                    mode = mAttrName;
                }
                continue;
            }
        }
        if (mode == mAttrName) {
            // An "=" inside quotes is part of the attribute name.
            if (quote == 0 && c == '=') {
                mode = mValue;
            } else if (quote == 0 && (IsBlank(c) || c == '<')) {
                // One slot per attribute: blanks between attributes do not use slots up.
                if (!attrName.empty())
                    ++slot;
            } else {
                AppendLimited(attrName, c, MaxAttrText);
            }
        } else if (quote == 0 && IsBlank(c)) {
            ++slot;
            mode = mAttrName;
        } else {
            AppendLimited(attrValue, c, MaxAttrText);
        }
    }
    // References are decoded after the whole tag is read, so an "&" inside quotes cannot end
    // anything early.
    for (std::string& value : AttrValues)
        value = DecodeReferences(value);

    FTagAsWritten = name;
    std::string lower = Lower(name);
    // The self-closing form of XHTML ("<br/>") names the same tag.
    if (lower.size() > 1 && lower.back() == '/') {
        lower.pop_back();
        FTagAsWritten.pop_back();
    }
    TagName = lower;

    if (!lower.empty() && lower[0] == '/') {
        // An open object sees closing tags first; when it refuses one it is let go, and the tag
        // still goes on to the table.
        if (CurObject && !CurObject->ReadHTMLCodeProp(lower, *this)) {
            CurObject = nullptr;
            ObjectReadsChars = false;
        }
        if (const TRteHTSym* row = rgsymHT().Find(lower.substr(1), true))
            DoTag(*row, true);
        else if (field)
            TagField("<" + TagText + ">", FTagAsWritten, true);
        return;
    }
    // While an object is open, every opening tag goes to it alone; a refused tag ends the object
    // and is dropped.
    if (CurObject) {
        if (!CurObject->ReadHTMLCodeProp(lower, *this)) {
            CurObject = nullptr;
            ObjectReadsChars = false;
        }
        return;
    }
    if (lower == "img" || lower == "textarea" || lower == "input" || lower == "select") {
        DoObjectTag(lower);
        return;
    }
    if (const TRteHTSym* row = rgsymHT().Find(lower, false))
        DoTag(*row, false);
    else if (field)
        TagField("<" + TagText + ">", FTagAsWritten, false);
}

bool TRteHTMLReader::ReadHTComment(std::string& text) {
    // Nested "<!--" raise the depth, and each "-->" lowers it, so "<!-- a <!-- b --> c -->" is one
    // comment; the end of the text also ends it.
    const bool keep = HTMLStoreComment != shcOFF;
    text = keep ? "<!--" : "";
    int depth = 1;
    auto take = [&](int c) {
        if (keep)
            text += Utf32ToUtf8(std::u32string(1, char32_t(c)));
    };
    for (;;) {
        const int c = Next();
        if (c < 1)
            break;
        take(c);
        if (c == '!' && Peek(0) == '-' && Peek(1) == '-') {
            take(Next());
            take(Next());
            ++depth;
        } else if (c == '-' && Peek(0) == '-' && Peek(1) == '>') {
            take(Next());
            take(Next());
            if (--depth == 0)
                break;
        }
    }
    if (!keep)
        text.clear();
    return keep;
}

void TRteHTMLReader::ReadSpecial() {
    std::string text;
    int kept = 0;
    bool ended = false;
    // Stops before "&", "<", a blank or control character, or after a consumed ";". Only the first
    // 20 characters are kept, but the rest are still consumed.
    for (;;) {
        const int c = Peek(0);
        if (c < 1)
            break;
        if (c == ';') {
            ++FPos;
            ended = true;
            break;
        }
        if (c == '&' || c == '<' || c < '!')
            break;
        ++FPos;
        if (kept < 20) {
            text += Utf32ToUtf8(std::u32string(1, char32_t(c)));
            ++kept;
        }
    }
    char32_t ch = 0;
    if (!text.empty() && text[0] == '#')
        ch = NumericChar(text.substr(1));
    else
        ch = EntityChar(text);
    const bool stored = !IgnoreText && !InTitle;
    if (ch != 0) {
        PrintChar(int(ch));
        // A character stored in the text ends the paragraph start; one that goes to the title or
        // is ignored does not.
        AtParStart = AtParStart && !stored;
        return;
    }
    if (!text.empty() && text[0] == '#')
        return; // a reference that gives no character gives nothing
    // An unknown name with no ";" is text: "AT&T " gives "&T". A known name needs no ";": "&apos"
    // gives an apostrophe.
    if (!ended) {
        // A bare "&" ("AT&T", "Q & A") is text, as every browser shows it.
        PrintChar('&');
        for (char32_t c : Utf8ToUtf32(text))
            PrintChar(int(c));
        AtParStart = AtParStart && !stored;
        return;
    }
    // A closed unknown entity is kept only as a tag field, and only in field mode; otherwise it is
    // dropped.
    if (HTMLStoreComment == shcField)
        TagField("&" + text + ";", "&" + text + ";", false);
}

} // namespace kx
