// The HTML writer's tables, state and stacks, the head and body, characters with their entities,
// the character elements of a run, links and bookmarks, objects, footnotes and the document end.
#include "richtext/model/writing/RteHTMLWriter.h"

#include "platform/graphics/ComponentStream.h"
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/store/RteRTFTextIo.h"

#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <cstdio>
#include <new>

namespace kx {

// ---- tables -----------------------------------------------------------------------------------------------

const std::array<TRte_HTML_FONTSIZE, 7> RteHTFONTSIZES{{
    {0, 8, 1, 8},
    {9, 10, 2, 10},
    {11, 12, 3, 12},
    {13, 16, 4, 14},
    {17, 22, 5, 18},
    {23, 28, 6, 24},
    {29, 255, 7, 36},
}};

// Rows are tried in order and the first range that holds the size wins. For example, 12 points
// gives 3 and 14 points gives 4; a negative size or one above 255 matches no row and falls back to
// 3.
int RteHTMLFontSize(int points) {
    for (const TRte_HTML_FONTSIZE& r : RteHTFONTSIZES)
        if (points >= r.LowPoints && points <= r.HighPoints)
            return r.HtmlSize;
    return 3;
}

// Clamping keeps the table index in 0..6, so HTML size 0 reads as size 1 (8 points) and size 9
// reads as size 7 (36 points).
int RteHTMLReadPoints(int htmlSize) {
    return RteHTFONTSIZES[std::size_t(std::clamp(htmlSize, 1, 7) - 1)].ReadPoints;
}

// Record order matters only through inrtespch, which keeps the last record of each code. Both
// records for "/" are left out of that index, so they serve only the reader.
const std::array<TRteHTMLEntity, 104> rtespch{{
    {0x22, "quot"},   {0x26, "amp"},    {0x3C, "lt"},     {0x3E, "gt"},     {0x2F, "#8260"},
    {0x2F, "frasl"},  {0x96, "ndash"},  {0x97, "mdash"},  {0xA0, "nbsp"},   {0xA1, "iexcl"},
    {0xA2, "cent"},   {0xA3, "pound"},  {0xA4, "curren"}, {0xA5, "yen"},    {0xA6, "brvbar"},
    {0xA7, "sect"},   {0xA8, "uml"},    {0xA9, "copy"},   {0xAA, "ordf"},   {0xAB, "laquo"},
    {0xAC, "not"},    {0xAD, "shy"},    {0xAE, "reg"},    {0xAF, "macr"},   {0xB0, "deg"},
    {0xB1, "plusmn"}, {0xB2, "sup2"},   {0xB3, "sup3"},   {0xB4, "acute"},  {0xB5, "micro"},
    {0xB6, "para"},   {0xB7, "middot"}, {0xB8, "cedil"},  {0xB9, "sup1"},   {0xBA, "ordm"},
    {0xBB, "raquo"},  {0xBC, "frac14"}, {0xBD, "frac12"}, {0xBE, "frac34"}, {0xBF, "iquest"},
    {0xC0, "Agrave"}, {0xC1, "Aacute"}, {0xC2, "Acirc"},  {0xC3, "Atilde"}, {0xC4, "Auml"},
    {0xC5, "Aring"},  {0xC6, "AElig"},  {0xC7, "Ccedil"}, {0xC8, "Egrave"}, {0xC9, "Eacute"},
    {0xCA, "Ecirc"},  {0xCB, "Euml"},   {0xCC, "Igrave"}, {0xCD, "Iacute"}, {0xCE, "Icirc"},
    {0xCF, "Iuml"},   {0xD0, "ETH"},    {0xD1, "Ntilde"}, {0xD2, "Ograve"}, {0xD3, "Oacute"},
    {0xD4, "Ocirc"},  {0xD5, "Otilde"}, {0xD6, "Ouml"},   {0xD7, "times"},  {0xD8, "Oslash"},
    {0xD9, "Ugrave"}, {0xDA, "Uacute"}, {0xDB, "Ucirc"},  {0xDC, "Uuml"},   {0xDD, "Yacute"},
    {0xDE, "THORN"},  {0xDF, "szlig"},  {0xE0, "agrave"}, {0xE1, "aacute"}, {0xE2, "acirc"},
    {0xE3, "atilde"}, {0xE4, "auml"},   {0xE5, "aring"},  {0xE6, "aelig"},  {0xE7, "ccedil"},
    {0xE8, "egrave"}, {0xE9, "eacute"}, {0xEA, "ecirc"},  {0xEB, "euml"},   {0xEC, "igrave"},
    {0xED, "iacute"}, {0xEE, "icirc"},  {0xEF, "iuml"},   {0xF0, "eth"},    {0xF1, "ntilde"},
    {0xF2, "ograve"}, {0xF3, "oacute"}, {0xF4, "ocirc"},  {0xF5, "otilde"}, {0xF6, "ouml"},
    {0xF7, "divide"}, {0xF8, "oslash"}, {0xF9, "ugrave"}, {0xFA, "uacute"}, {0xFB, "ucirc"},
    {0xFC, "uuml"},   {0xFD, "yacute"}, {0xFE, "thorn"},  {0xFF, "yuml"},
}};

// The last record of each code wins. "/" is written as itself: every other reader takes "frasl"
// for the fraction slash (U+2044), so a written "&frasl;" would change the text elsewhere. Reading
// keeps "frasl" as "/", so pages written before still read back as they were.
const std::array<std::uint8_t, 256> inrtespch = [] {
    // The array starts zero-filled, so every byte without a record maps to 0, meaning "no entity".
    std::array<std::uint8_t, 256> index{};
    for (std::size_t i = 0; i < rtespch.size(); ++i)
        if (rtespch[i].Code != '/')
            index[rtespch[i].Code] = std::uint8_t(i + 1);
    return index;
}();

char32_t RteHTMLEntityChar(const TRteHTMLEntity& entity) {
    // ndash and mdash are Windows-1252 bytes; the other codes are Latin-1 and ASCII.
    if (entity.Code == 0x96)
        return 0x2013;
    if (entity.Code == 0x97)
        return 0x2014;
    return entity.Code;
}

// Maps a code point to its Windows-1252 byte. En and em dash map to 0x96 and 0x97, ASCII and
// 0xA0-0xFF map to themselves, and every other character, including U+0080-U+009F, gets -1.
const TRteHTMLEntity* RteHTMLEntityOf(char32_t ch) {
    int code = -1;
    if (ch == 0x2013)
        code = 0x96;
    else if (ch == 0x2014)
        code = 0x97;
    else if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        code = int(ch);
    // "code <= 0" rejects unmapped characters and NUL alike. An index of 0 rejects codes without a
    // record, such as 'a' (0x61) or '/'.
    if (code <= 0 || inrtespch[std::size_t(code)] == 0)
        return nullptr;
    // Subtracts 1 to undo the 1-based position kept in inrtespch.
    return &rtespch[inrtespch[std::size_t(code)] - 1u];
}

namespace {

// Appends one character as HTML: its entity name, itself (ASCII) or a numeric reference.
void AppendHtmlChar(std::string& out, char32_t c) {
    // A named entity takes precedence over a numeric reference. For example, '&' becomes "&amp;"
    // and U+00E9 becomes "&eacute;".
    if (const TRteHTMLEntity* e = RteHTMLEntityOf(c)) {
        out += '&';
        out += e->Name;
        out += ';';
    } else if (c < 128) {
        out += char(c);
    } else {
        // Surrogates and values past U+10FFFF become U+FFFD, so each numeric reference names a
        // valid character. For example, U+20AC is written as "&#8364;".
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out += "&#" + std::to_string(std::uint32_t(c)) + ";";
    }
}

void AppendUtf8Char(std::string& out, char32_t c) {
    out += Utf32ToUtf8(std::u32string(1, c));
}

// The value is escaped before quoting, so a '"' inside it becomes "&quot;" and cannot end the
// attribute early.
std::string Quoted(const std::string& value) {
    return "\"" + RteHTMLEscape(value) + "\"";
}

} // namespace

std::string RteHTMLEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // The text is decoded to code points first, so a multibyte UTF-8 character yields one entity
    // or reference, not one per byte.
    for (char32_t c : Utf8ToUtf32(text)) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c >= 128)
            AppendHtmlChar(out, c);
        else if (c >= 32 && c != 127)
            out += char(c);
    }
    return out;
}

// Passes -1 as the character set; per the declaration, a font already in the table is reused
// whatever its set.
int RteHTMLFontIndex(TTextHeader& header, const std::string& name) {
    return header.AddFontNameCharset(name, -1);
}

std::vector<TRteHTSymReplacement> RteHTSymReplacements;
bool RteHTSymReplacementsUsed = false;

// Appends without checking for duplicates. SymReplacement returns the first match, so an earlier
// entry for the same font and character wins. FontIndex stays -1 until WriteHeader resolves it.
void RteAddHTSymReplacement(const std::string& fontName, char32_t ch, const std::string& text) {
    TRteHTSymReplacement r;
    r.FontName = fontName;
    r.Char = ch;
    r.Text = text;
    RteHTSymReplacements.push_back(std::move(r));
    // The flag lets SymReplacement and WriteHeader skip the vector entirely while no replacement
    // exists.
    RteHTSymReplacementsUsed = true;
}

// ---- state --------------------------------------------------------------------------------------------

TRteHTMLWriter::TRteHTMLWriter() = default;
TRteHTMLWriter::~TRteHTMLWriter() = default;

TTextHeader& TRteHTMLWriter::H() const {
    return *FMemo()->Header();
}

// Returns nullptr when the memo is not an RTF text I/O object, which is why WriteHeader and
// StartListItem test the result.
TRteRTFTextIo* TRteHTMLWriter::Io() const {
    return dynamic_cast<TRteRTFTextIo*>(FMemo());
}

THTMLStoreOptions TRteHTMLWriter::Options() const {
    return H().HTMLStoreOptions;
}

bool TRteHTMLWriter::Use256() const {
    return FMemo()->Use256Colors;
}

// The index is masked to its low byte before the colour table is read. The buffer of 8 holds
// "#RRGGBB" plus its terminator.
std::string TRteHTMLWriter::ColorHex(int index) const {
    const TRteColorEntry& c = H().ColorTable[std::size_t(index & 0xFF)];
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.Red, c.Green, c.Blue);
    return hex;
}

// With 256 colours the attribute's index is used as it is; otherwise it is mapped through
// Color16Text.
int TRteHTMLWriter::TextColor(const TAttr& a) const {
    return Use256() ? a.TextColorNo : Color16Text(a.TextColorNo);
}

int TRteHTMLWriter::BackColor(const TAttr& a) const {
    return Use256() ? a.BKColorNo : Color16Background(a.TextColorNo);
}

// Matches on the FontIndex that WriteHeader resolved, not on the name, so replacements only apply
// after a header has been written for this document.
const TRteHTSymReplacement* TRteHTMLWriter::SymReplacement(int font, char32_t ch) const {
    if (!RteHTSymReplacementsUsed)
        return nullptr;
    for (const TRteHTSymReplacement& r : RteHTSymReplacements)
        if (r.FontIndex == font && r.Char == ch)
            return &r;
    return nullptr;
}

// Resets per-document state. LinkBuffer is created once and reused across documents.
void TRteHTMLWriter::Init() {
    TRteTextWriter::Init();
    if (!LinkBuffer)
        LinkBuffer = std::make_unique<TMemoryStream>();
    ParStack.clear();
    AttrStack.clear();
    ListDepth = 0;
    ListLevel = 0;
    ListStyle = {};
    LinkState = whOFF;
    DefaultFont = 0;
    // A default of 10 points appears as SIZE="2" in BASEFONT.
    DefaultSize = 10;
    AnchorNumber = -1;
    AnchorName.clear();
    CalcDefaults = true;
}

// ---- stacks -------------------------------------------------------------------------------------------

int TRteHTMLWriter::PushParState(ParStateKind kind, const std::string& closing) {
    // Snapshots the current paragraph, list level and list style, so that PopParState can restore
    // the list state when this element closes. The closing text is cut to MaxClosing characters.
    try {
        TParState record;
        record.Kind = kind;
        if (CurPar)
            record.Par = *CurPar;
        record.Closing = closing.substr(0, MaxClosing);
        record.SavedLevel = ListLevel;
        record.SavedListStyle = ListStyle;
        ParStack.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        Result = 3;
        return 3;
    }
    return 0;
}

void TRteHTMLWriter::PopParState() {
    if (ParStack.empty())
        return;
    // Restores the level and style that were current before this record was pushed, which is how
    // closing nested lists walks ListLevel back outward.
    ListLevel = ParStack.back().SavedLevel;
    ListStyle = ParStack.back().SavedListStyle;
    ParStack.pop_back();
}

int TRteHTMLWriter::CloseTop() {
    if (ParStack.empty())
        return 0;
    // The closing text is copied before PopParState destroys the record.
    const std::string closing = ParStack.back().Closing;
    // Only list-definition records (UL/OL) count in ListDepth; item, cell and paragraph records
    // leave it unchanged.
    if (ParStack.back().Kind == psListDef && ListDepth > 0)
        --ListDepth;
    PopParState();
    return Emit(closing);
}

int TRteHTMLWriter::PushAttrState(const std::string& closing) {
    try {
        AttrStack.push_back(closing.substr(0, MaxClosing));
    } catch (const std::bad_alloc&) {
        Result = 3;
        return 3;
    }
    return 0;
}

void TRteHTMLWriter::PopAttrState() {
    if (AttrStack.empty())
        return;
    // Writes before popping, last pushed first, so "<b><i>" is closed as "</i></b>".
    Emit(AttrStack.back());
    AttrStack.pop_back();
}

void TRteHTMLWriter::CloseAttrStates() {
    while (!AttrStack.empty())
        PopAttrState();
}

// ---- links --------------------------------------------------------------------------------------------

void TRteHTMLWriter::RedirectToLink(bool on) {
    // What is buffered belongs to the stream it was written for.
    Flush();
    // Turning on saves the current stream and points output at the emptied buffer. Turning off
    // only acts while a stream is saved, so a second "off" does nothing.
    if (on) {
        SavedStream = Stream;
        LinkBuffer->Clear();
        Stream = LinkBuffer.get();
    } else if (SavedStream) {
        Stream = SavedStream;
        SavedStream = nullptr;
    }
}

void TRteHTMLWriter::WriteHyperlinkData() {
    // The stream is restored first, so the A element goes to the page rather than into the buffer
    // it wraps.
    if (Stream == LinkBuffer.get())
        RedirectToLink(false);
    std::string p = "<A";
    // The hidden target is preferred for HREF. Without one, the visible text becomes its own
    // address, e.g. text "example.org" gives HREF="example.org".
    if (!LinkTarget.empty())
        p += " HREF=" + Quoted(Utf32ToUtf8(LinkTarget));
    else if (!LinkText.empty())
        p += " HREF=" + Quoted(Utf32ToUtf8(LinkText));
    // A bookmark that started inside the link is written as NAME on the same A element and is then
    // consumed.
    if (!AnchorName.empty()) {
        p += " NAME=" + Quoted(AnchorName);
        AnchorName.clear();
        AnchorNumber = -1;
    }
    p += ">";
    // The buffer already holds HTML from WriteChar and WriteAttributes, so it is appended without
    // escaping.
    p.append(static_cast<const char*>(LinkBuffer->Memory()), std::size_t(LinkBuffer->GetSize()));
    p += "</A>";
    // Clears everything so the next link starts with an empty target, text and buffer.
    LinkTarget.clear();
    LinkText.clear();
    LinkBuffer->Clear();
    LinkState = whOFF;
    Emit(p);
}

void TRteHTMLWriter::FinishLink() {
    if (LinkState == whData) {
        // The elements opened inside the link's text close inside it.
        CloseAttrStates();
        WriteHyperlinkData();
    } else if (LinkState == whLink) {
        WriteHyperlinkData();
    }
}

// ---- head and end -------------------------------------------------------------------------------------

int TRteHTMLWriter::WriteHeader(TStream& stream) {
    // The stream is set before the early return, so body-only and field-tag modes still write the
    // body to it.
    Stream = &stream;
    const THTMLStoreOptions o = Options();
    if (o.Has(soOnlyHTMLBody) || o.Has(soOnlyFieldTags))
        return 0;
    TTextHeader& h = H();
    // Each replacement's font name is resolved to this document's font slot, adding fonts when
    // missing. This must precede the body, because SymReplacement compares FontIndex.
    if (RteHTSymReplacementsUsed)
        for (TRteHTSymReplacement& r : RteHTSymReplacements)
            r.FontIndex = RteHTMLFontIndex(h, r.FontName);
    // From here on WriteChar drops runs marked hidden.
    SkipHidden = true;
    std::string p = "<HTML><HEAD>\r\n";
    // The title is escaped, so that a "<" in it does not end it early.
    if (!h.Title.empty())
        p += "<title>" + RteHTMLEscape(h.Title) + "</title>\r\n";
    if (!o.Has(soNoBasefontTag)) {
        p += "<BASEFONT";
        // The range check guards the font-name lookup; an empty name leaves FACE out.
        if (DefaultFont >= 0 && DefaultFont < RteFontSlots && !h.FontNames[std::size_t(DefaultFont)].empty())
            p += " FACE=" + Quoted(h.FontNames[std::size_t(DefaultFont)]);
        if (DefaultSize != 0)
            p += " SIZE=\"" + std::to_string(RteHTMLFontSize(DefaultSize)) + "\"";
        p += " COLOR=\"" + ColorHex(0) + "\">\r\n";
    }
    TRteRTFTextIo* io = Io();
    // A background image path takes precedence over a colour. A colour is written only when it
    // differs from clWindow.
    if (io && io->BackgroundSaveToFile && !io->BackgroundPath.empty()) {
        p += "</HEAD>\r\n<BODY background=" + Quoted(io->BackgroundPath) + ">\r\n";
    } else if (io && io->BackgroundSaveToFile && io->BackgroundColor != clWindow) {
        std::string name;
        // A known colour identifier loses its "cl" prefix, e.g. "clRed" becomes "Red". Otherwise
        // the value is written as "$" and eight uppercase hex digits.
        if (ColorToIdent(io->BackgroundColor, name) && name.rfind("cl", 0) == 0) {
            name = name.substr(2);
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "$%08X", unsigned(io->BackgroundColor));
            name = hex;
        }
        p += "</HEAD>\r\n<BODY BGCOLOR=\"" + name + "\">\r\n";
    } else {
        p += "</HEAD>\r\n<BODY>\r\n";
    }
    // A failed Emit gives 5 without flushing; otherwise the result of Flush is returned.
    const int r = Emit(p) != 0 ? 5 : Flush();
    ListDepth = 0;
    LinkState = whOFF;
    return r;
}

int TRteHTMLWriter::WriteFooter(TStream& stream) {
    // A link still open takes its text into its buffer; the page itself goes to the stream given.
    if (LinkState == whData && Stream == LinkBuffer.get()) {
        Flush();
        SavedStream = &stream;
    } else {
        Stream = &stream;
    }
    const THTMLStoreOptions o = Options();
    // While link text is open, its attribute closings are left for FinishLink, which writes them
    // into the buffer inside the A element.
    if (LinkState != whData)
        CloseAttrStates();
    std::string closing;
    // Gathers the closings innermost first into one string, so nested elements end in order.
    while (!ParStack.empty()) {
        closing += ParStack.back().Closing;
        PopParState();
    }
    ListDepth = 0;
    // The link is written before the gathered closings, so its A element ends inside the elements
    // still open around it.
    FinishLink();
    // BODY and HTML are closed only when WriteHeader wrote them.
    if (!o.Has(soOnlyHTMLBody) && !o.Has(soOnlyFieldTags))
        closing += "</BODY></HTML>";
    Emit(closing);
    return Flush();
}

// ---- characters ---------------------------------------------------------------------------------------

int TRteHTMLWriter::WriteChar(int count) {
    // In the hidden target part of a link, characters only collect the target; nothing is written.
    if (LinkState == whLink) {
        LinkTarget.append(CharPtr, std::size_t(count));
        return 0;
    }
    // Visible link text is both recorded (as the HREF fallback) and written below into the buffer.
    if (LinkState == whData)
        LinkText.append(CharPtr, std::size_t(count));
    if (SkipHidden && RunAttr && RunAttr->Style.Has(afsHidden))
        return 0;
    // In raw mode, characters go out as UTF-8 without escaping, and characters 0-8 are dropped.
    const bool raw = Options().Has(soOnlyFieldTags) || (RunAttr && RunAttr->Style.Has(afsIsRTFCode));
    const int font = RunAttr ? RunAttr->Font : 0;
    std::string p;
    p.reserve(std::size_t(count) + 16);
    for (int i = 0; i < count; ++i) {
        const char32_t c = CharPtr[i];
        if (c == ' ') {
            // Each space followed by another space becomes "&nbsp;", so "a   b" gives
            // "a&nbsp;&nbsp; b" and keeps a width that HTML would collapse.
            p += i + 1 < count && CharPtr[i + 1] == ' ' ? "&nbsp;" : " ";
        } else if (const TRteHTSymReplacement* r = SymReplacement(font, c)) {
            p += r->Text;
        } else if (raw) {
            if (c > 8)
                AppendUtf8Char(p, c);
        } else if (c == RteLineBreakChar) {
            // The pending text is emitted first so it still lands in the link buffer; then the
            // link is closed and the "<br>" follows the A element.
            if (LinkState != whOFF) {
                if (Emit(p) != 0)
                    return 5;
                p.clear();
                FinishLink();
            }
            p += "<br>\r\n";
        } else if (c == RteTabChar) {
            // A tab separates words: as a reference it stays a tab for the reader and white space
            // for every other program.
            p += "&#9;";
        } else if (c >= 32) {
            AppendHtmlChar(p, c);
        }
        // Object marks and other control characters have no HTML form.
    }
    return Emit(p);
}

// Soft line ends write nothing, since HTML reflows text. In field-tag mode, CRLF is written only
// after the last line of a paragraph that is neither the document's last nor EndPar.
int TRteHTMLWriter::WriteLineEnd() {
    const THTMLStoreOptions o = Options();
    if (H().StoreOptions.Has(soHardLineBreaks))
        return Emit("<br>\r\n");
    if (o.Has(soOnlyFieldTags) && CurLine && !CurLine->Next && CurPar->Next && CurPar != EndPar)
        return Emit("\r\n");
    return 0;
}

// ---- character elements ------------------------------------------------------------------------------

int TRteHTMLWriter::WriteAttributes() {
    // Closes the previous run's elements, so each run opens its own set.
    CloseAttrStates();
    const THTMLStoreOptions o = Options();
    // Field-tag mode writes no elements and leaves the link state untouched.
    if (o.Has(soOnlyFieldTags))
        return 0;
    const TAttr& a = *AttrPtr;
    TRteRTFText* memo = FMemo();
    const bool link = a.Style.Has(afsHyperLink);
    const bool hidden = a.Style.Has(afsHidden);

    // A link ends where its target ends (or, without a target, where its text ends); its
    // elements and anchors stay inside its A element.
    if (LinkState == whLink && !hidden)
        WriteHyperlinkData();
    // A non-link run ends the link's visible text. If it is hidden, it is read as the target
    // (whLink); otherwise the link is written with its text as HREF.
    if (LinkState == whData && !link) {
        RedirectToLink(false);
        if (hidden)
            LinkState = whLink;
        else
            WriteHyperlinkData();
    }

    // Comparing with AnchorNumber makes consecutive runs of one bookmark open a single anchor.
    if (a.Style.Has(afsBookmark) && a.ObjectNo != AnchorNumber) {
        const TStringList* labels = memo->BookmarkLabels.get();
        if (labels && a.ObjectNo < labels->Count()) {
            AnchorName = labels->Get(a.ObjectNo);
            AnchorNumber = a.ObjectNo;
            // Inside a link, the name waits for WriteHyperlinkData; elsewhere the run gets its own
            // "<a NAME>", closed by the attribute stack at the next run.
            if (!link) {
                Emit("<a NAME=" + Quoted(AnchorName) + ">");
                PushAttrState("</a>");
                AnchorName.clear();
            }
        } else {
            // A label number out of range drops the anchor.
            AnchorName.clear();
        }
    }

    // A link's visible text is buffered, because its HREF is known only once the text, and any
    // hidden target, has been read.
    if (LinkState == whOFF && link) {
        LinkTarget.clear();
        LinkText.clear();
        LinkState = whData;
        RedirectToLink(true);
    }

    // No elements inside a heading, for hidden text or RTF code, nor for an empty paragraph, which
    // its start wrote whole.
    const TParState* top = Top();
    if ((top && top->IsHeading) || hidden || a.Style.Has(afsIsRTFCode) || ParIsEmpty(CurPar))
        return 0;
    std::string p;
    // Each set style opens its element and pushes its closing. The order b, s, u, i, sup/sub is
    // closed in reverse.
    auto element = [&](TOneWrtStyle style, const char* open, const char* close) {
        if (a.Style.Has(style)) {
            p += open;
            PushAttrState(close);
        }
    };
    element(afsBold, "<b>", "</b>");
    element(afsStrikeOut, "<s>", "</s>");
    element(afsUnderline, "<u>", "</u>");
    element(afsItalic, "<i>", "</i>");
    // Superscript takes precedence when both super and sub are set.
    if (a.Style.Has(afsSuper))
        element(afsSuper, "<sup>", "</sup>");
    else
        element(afsSub, "<sub>", "</sub>");

    const TTextHeader& h = H();
    // Without BASEFONT, or when all font information is requested, every run repeats FACE and
    // SIZE.
    const bool every = o.Has(soNoBasefontTag) || o.Has(soAllFontInformation);
    std::string font;
    if (a.Font != DefaultFont || every) {
        // For a character with a replacement, FACE is omitted because the written text is the
        // replacement, not a glyph of that font; SingleCharRuns is set.
        const bool replaced = CurChar() != 0 && SymReplacement(a.Font, CurChar());
        if (replaced)
            SingleCharRuns = true;
        else
            font += " FACE=" + Quoted(h.FontNames[a.Font]);
    }
    // SIZE is written when it differs from the default, in "every" mode, or when the font changed.
    // For example, 12 points gives SIZE=3.
    if ((a.Size != 0 && a.Size != DefaultSize) || every || a.Font != DefaultFont) {
        // A size of 0 is the default font size, not the smallest HTML size.
        const int points = a.Size != 0 ? a.Size : DefaultFontSize;
        font += " SIZE=" + std::to_string(RteHTMLFontSize(points));
    }
    const int text = TextColor(a), back = BackColor(a);
    // Colour index 0 is treated as the default and writes no attribute.
    if (text != 0)
        font += " COLOR=\"" + ColorHex(text) + "\"";
    if (back != 0)
        font += " BGCOLOR=\"" + ColorHex(back) + "\"";
    if (!font.empty()) {
        p += "<FONT" + font + ">";
        PushAttrState("</FONT>");
    }
    // The background is repeated as a style unless soNoSPANBackgroundColor is set. "</SPAN>" is
    // pushed after "</FONT>", so it closes first.
    if (back != 0 && !o.Has(soNoSPANBackgroundColor)) {
        p += "<span style=\"background-color:" + ColorHex(back) + "; color:" + ColorHex(text) + ";\">";
        PushAttrState("</SPAN>");
    }
    return Emit(p);
}

// ---- objects and footnotes ----------------------------------------------------------------------------

int TRteHTMLWriter::WriteObject(int number, TRteObjectBase* object) {
    // Entries that are not TRteObject instances write nothing.
    TTextObj* entry = ObjectEntry(number, object);
    auto* obj = entry ? dynamic_cast<TRteObject*>(entry->Obj) : nullptr;
    if (!obj)
        return 0;
    // Buffered text is flushed first because the object writes straight to Stream, which is the
    // link buffer while a link is open.
    if (Flush() != 0)
        return 5;
    // The object's TextObj points at this entry only while it writes and is restored afterwards,
    // also when WriteHTMLCode throws.
    TTextObj* saved = obj->TextObj;
    obj->TextObj = entry;
    try {
        obj->WriteHTMLCode(*Stream, HTMLFilePath);
    } catch (const std::exception&) {
        // an object that cannot write itself is left out
    }
    obj->TextObj = saved;
    return 0;
}

int TRteHTMLWriter::WriteFootnote(int number) {
    // A missing footnote writes nothing. Buffer is preferred over Text, and the Emit result is
    // ignored, so this always returns 0.
    TFootnote* f = FMemo()->FootnoteGet(number);
    if (!f)
        return 0;
    // The note goes out as it is: a comment kept as a footnote is its whole "<!-- ... -->".
    Emit(f->Buffer.empty() ? f->Text : Utf32ToUtf8(f->Buffer));
    return 0;
}

} // namespace kx
