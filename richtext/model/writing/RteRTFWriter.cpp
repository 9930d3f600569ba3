// The RTF writer's state, group stack, document header, section words with the header and footer
// texts, and the document end.
#include "richtext/model/writing/RteRTFWriter.h"

#include "richtext/model/store/RteCustomRtfEditClass.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/RteStyleCollection.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/core/Stream.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Bitmap.h"

#include <cstring>
#include <new>

namespace kx {

TRteRtfWriterObjectHooks RteRtfWriterObjectHooks;
bool RteDontWriteRteRTFCode = false;
bool RteDontWriteZERozivStyleRTF = false;
// Empty until something assigns it; calling an empty std::function throws std::bad_function_call,
// so it must be tested before each call.
std::function<bool(TComponent*, TRteRTFWriter&, TParagraph*)> RteWriterCheckEndOfPar;

namespace {

// The family word of a font's pitch-and-family value.
const char* FamilyWord(int pitchFamily) {
    // Only the high four bits pick the family and the low four are ignored: 0x22 gives "\fswiss",
    // while 0x00 or 0x60 gives "\fnil".
    switch (pitchFamily & 0xF0) {
    case 0x20:
        return "\\fswiss";
    case 0x30:
        return "\\fmodern";
    case 0x40:
        return "\\fscript";
    case 0x50:
        return "\\fdecor";
    default:
        return "\\fnil";
    }
}

// The field need not end in a zero byte: strnlen stops after 30 bytes, so a full field yields all
// 30 characters.
std::string NumberText(const char (&field)[30]) {
    return std::string(field, strnlen(field, sizeof field));
}

} // namespace

bool TRteRTFWriter::TRowCell::operator==(const TRowCell& o) const {
    // Equality compares every field in turn, including each of the border's four side colours, so
    // two cells match only when all of their written values agree.
    return Border.Kind == o.Border.Kind && Border.Width == o.Border.Width &&
           Border.ColorLeft == o.Border.ColorLeft && Border.ColorTop == o.Border.ColorTop &&
           Border.ColorRight == o.Border.ColorRight && Border.ColorBottom == o.Border.ColorBottom &&
           Border.Space == o.Border.Space && WidthShare == o.WidthShare && StartShare == o.StartShare &&
           SpaceBefore == o.SpaceBefore && SpaceBetween == o.SpaceBetween && Background == o.Background &&
           Shading == o.Shading && VertCenter == o.VertCenter && VertBottom == o.VertBottom;
}

// ---- helpers --------------------------------------------------------------------------------------------

TTextHeader& TRteRTFWriter::H() const {
    // Dereferences the header without a check, so FMemo() and its header must exist whenever a
    // write step runs.
    return *FMemo()->Header();
}

TRteRTFTextIo* TRteRTFWriter::Io() const {
    // Null when the memo is not a TRteRTFTextIo; every use in this file tests the result before
    // touching it.
    return dynamic_cast<TRteRTFTextIo*>(FMemo());
}

bool TRteRTFWriter::Use256() const {
    return FMemo()->Use256Colors;
}

int TRteRTFWriter::MapText(std::uint8_t color) const {
    // In 256-colour mode the index goes through ColorMap, which WriteColorTable fills, so this
    // must not run before the colour table is built; otherwise Color16Text converts it.
    return Use256() ? ColorMap[color] : Color16Text(color);
}

int TRteRTFWriter::MapBackground(std::uint8_t color, std::uint8_t bk) const {
    // In 256-colour mode only bk is used, in 16-colour mode only color.
    return Use256() ? ColorMap[bk] : Color16Background(color);
}

int TRteRTFWriter::FontCodePage(int font) const {
    // A font number outside the slots yields charset -1, which gives 1252 like charsets 0 and 1;
    // only charset 2 and above go through RtfCharsetToCodePage.
    const int charset = font >= 0 && font < RteFontSlots ? H().FontCharsets[std::size_t(font)] : -1;
    // Charsets below 1 are written as \fcharset0, the document's own code page.
    return charset < 2 ? 1252 : RtfCharsetToCodePage(charset);
}

void TRteRTFWriter::AppendText(std::string& out, const std::u32string& text, int codePage,
                               bool escapeControls) const {
    for (char32_t c : text) {
        // Backslashes and braces are escaped so that a name can neither open nor close a group.
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c == 127) {
            if (escapeControls)
                RteAppendRtfCodePoint(out, c, codePage);
        } else if (c < 127) {
            out += char(c);
        } else {
            RteAppendRtfCodePoint(out, c, codePage);
        }
    }
}

std::string TRteRTFWriter::MakeStringRTFConform(const std::string& text) {
    return RteEscapeRtfText(text, false);
}

// ---- group stack ------------------------------------------------------------------------------------------

void TRteRTFWriter::PushParState(ParStateKind kind) {
    // push_back can throw bad_alloc; it is turned into Result 3 and the stack stays as it was.
    try {
        TRteRWLastPar record;
        // A new record starts with the paragraph properties of the current top, so a nested group
        // begins with what its parent had in force.
        if (!Stack.empty())
            record.Par = Stack.back().Par;
        record.Kind = kind;
        Stack.push_back(record);
    } catch (const std::bad_alloc&) {
        Result = 3;
    }
}

void TRteRTFWriter::PopParState() {
    // Popping an empty stack does nothing.
    if (!Stack.empty())
        Stack.pop_back();
}

void TRteRTFWriter::CloseAllDefinitions() {
    std::string p;
    // Builds one closing brace per open group and emits them in a single string; the stack ends
    // empty.
    while (!Stack.empty()) {
        p += '}';
        Stack.pop_back();
    }
    Emit(p);
}

bool TRteRTFWriter::HasKind(ParStateKind kind) const {
    for (const TRteRWLastPar& r : Stack)
        if (r.Kind == kind)
            return true;
    return false;
}

void TRteRTFWriter::PopDownTo(std::string& p, ParStateKind kind) {
    // Without a record of the kind nothing is popped, so asking for an absent kind cannot close
    // unrelated groups.
    if (!HasKind(kind))
        return;
    // With the stack [normal, border, tabs] and kind psBorder, two braces are appended and only
    // [normal] remains.
    while (!Stack.empty()) {
        const bool found = Stack.back().Kind == kind;
        p += '}';
        Stack.pop_back();
        if (found)
            break;
    }
}

// ---- the layer's calls
// ----------------------------------------------------------------------------------------

void TRteRTFWriter::Init() {
    // Clears the group stack and the swallowed paragraph end in addition to the base state, so a
    // writer object can be reused for another document.
    TRteTextWriter::Init();
    Stack.clear();
    ParEndSwallowed = false;
}

int TRteRTFWriter::WriteFooter(TStream& stream) {
    Stream = &stream;
    // A stretch that ends inside RTF code, a merge field or a link still closes their groups.
    std::string code;
    // Innermost first: RTF-code groups, then an open merge field, then a link's three groups, then
    // the paragraph groups, and finally "\r\n}" closes the "\rtf1" group opened by WriteFontTable.
    CloseRTFCodeGroups(code);
    Emit(code);
    if (FieldOpen)
        Emit("}");
    if (LinkOpen)
        Emit("}}}");
    // Cleared so that nothing later closes these groups a second time.
    FieldOpen = LinkOpen = false;
    CloseAllDefinitions();
    Emit("\r\n}");
    Result = std::uint8_t(Flush());
    return Result;
}

// ---- the document header
// --------------------------------------------------------------------------------------

void TRteRTFWriter::WriteFontTable(std::string& p) {
    TTextHeader& h = H();
    // Opens the outermost "\rtf1" group that stays open until WriteFooter; only the font table's
    // own group is closed here.
    p += "{\\rtf1\\ansi\\deff0\\deftab" + std::to_string(h.DefaultTabstop) + "{\\fonttbl";
    auto entry = [&](int number, int slot) {
        const int charset = h.FontCharsets[std::size_t(slot)];
        // Charsets below 1 are written as 0; the name is escaped in the font's own code page, with
        // control characters kept as code points.
        p += "{\\f" + std::to_string(number) + FamilyWord(h.FontPitchFamily[std::size_t(slot)]) +
             "\\fcharset" + std::to_string(charset < 1 ? 0 : charset) + " ";
        AppendText(p, Utf8ToUtf32(h.FontNames[std::size_t(slot)]), FontCodePage(slot), true);
        p += ";}";
    };
    if (FMemo()->PlainFallback) {
        // A text left plain for lack of memory shows in the font of the current attribute alone: the
        // table names that one as font 0, the document's default.
        const int font = FMemo()->ActAttr.Font;
        // A font number beyond the slots falls back to slot 0.
        entry(0, font < RteFontSlots ? font : 0);
    } else {
        // Fonts keep their slot numbers, and the first empty name ends the table, so slots after a
        // gap are not written.
        for (int i = 0; i < RteUsableFonts && !h.FontNames[std::size_t(i)].empty(); ++i)
            entry(i, i);
    }
    p += "}";
}

void TRteRTFWriter::WriteColorTable(std::string& p) {
    TTextHeader& h = H();
    // Without a colour table the map is the identity, so every colour index is written unchanged.
    if (h.StoreOptions.Has(soNoColorTableInRTF)) {
        for (int i = 0; i < 256; ++i)
            ColorMap[std::size_t(i)] = std::uint8_t(i);
        return;
    }
    p += "{\\colortbl";
    int count = 0;
    for (int i = 0; i < 256; ++i) {
        const TRteColorEntry& c = h.ColorTable[std::size_t(i)];
        // The first 16 colours are always written, and in 256-colour mode also the used ones above
        // them; ColorMap records each colour's position in the written table, e.g. used colours 16
        // and 40 become entries 16 and 17, while unwritten colours map to 0.
        if (i < 16 || (Use256() && c.Used)) {
            p += "\\red" + std::to_string(c.Red) + "\\green" + std::to_string(c.Green) + "\\blue" +
                 std::to_string(c.Blue) + ";";
            ColorMap[std::size_t(i)] = std::uint8_t(count++);
        } else {
            ColorMap[std::size_t(i)] = 0;
        }
        // With this switch the loop stops after colour 0, giving a one-entry table and leaving the
        // rest of ColorMap untouched.
        if (RteWriteOnlyFirstColor)
            break;
    }
    p += "}";
}

void TRteRTFWriter::WritePageFormat(std::string& p) {
    TTextHeader& h = H();
    if (h.StoreOptions.Has(soWordwrapInformation) && !ForClipboard)
        p += "\\kxformatted1";
    if (h.Landscape)
        p += "\\landscape";
    TRteRTFTextIo* io = Io();
    // Mode 0 is written when the memo is not a TRteRTFTextIo.
    p += "\\kxprheadfoot" + std::to_string(io ? io->HeaderFooterPrintMode : 0);
    p += "\\paperw" + std::to_string(h.LayoutWidth) + "\\paperh" + std::to_string(h.LayoutHeight) +
         "\\margl" + std::to_string(h.LeftMargin) + "\\margr" + std::to_string(h.RightMargin) + "\\margt" +
         std::to_string(h.TopMargin) + "\\margb" + std::to_string(h.BottomMargin) + "\\margh" +
         std::to_string(h.MarginHeader) + "\\margf" + std::to_string(h.MarginFooter);
}

int TRteRTFWriter::WriteBackgroundImage() {
    TRteRTFTextIo* io = Io();
    TBitmap* bmp = FMemo()->BackgroundBitmap.get();
    // Nothing is written, and 0 is returned, unless there is a TRteRTFTextIo, a bitmap of positive
    // width and BackgroundKeep equal to 1.
    if (!io || !bmp || bmp->Width() <= 0 || io->BackgroundKeep != 1)
        return 0;
    TMemoryStream data;
    bmp->SaveToStream(data);
    Emit("{\\*\\kxbackbmp{");
    // The bitmap is saved to memory first and then written as hex inside the skippable group.
    WriteHexBuffer(data.Memory(), int(data.GetSize()));
    return Emit("}}");
}

void TRteRTFWriter::WriteDocumentProperties() {
    TTextHeader& h = H();
    auto prop = [&](const char* open, const std::string& text, const char* close) {
        // Empty properties write no group at all.
        if (!text.empty())
            Emit(std::string(open) + StrToRTFStr(text) + close);
    };
    prop("{\\title ", h.Title, "}");
    prop("{\\subject ", h.Subject, "}");
    prop("{\\*\\kxdatabases{", h.Databases, "}}");
    prop("{\\*\\kxinitcode{", h.InitCode, "}}");
    prop("{\\comment ", h.Comment, "}");
}

namespace {

std::string NumberTypeWords(const TRteNumberStyleRec& style) {
    // A bullet names its own font; any style other than the five listed is written as decimal
    // numbering.
    switch (TRteNumberStyle(style.Style)) {
    case rte_bullet:
        return "\\pnlvlblt\\pnf" + std::to_string(style.Font);
    case rte_lg_a:
        return "\\pnucltr\\pnstart1";
    case rte_a:
        return "\\pnlcltr\\pnstart1";
    case rte_lg_i:
        return "\\pnucrm\\pnstart1";
    case rte_i:
        return "\\pnlcrm\\pnstart1";
    default:
        return "\\pndec\\pnstart1";
    }
}

} // namespace

void TRteRTFWriter::WriteOutlineLevels() {
    TTextHeader& h = H();
    if (h.StoreOptions.Has(soNoOutlineStyleTable) || h.StoreOptions.Has(soOnlyNumberCompatibilityText))
        return;
    TRteRTFText* memo = FMemo();
    std::string p = "\\sectd\r\n";
    // Levels 1 to 9 only; entry 0 of OutlineStyles and OutlineIndents is not written.
    for (int n = 1; n <= 9; ++n) {
        const TRteNumberStyleRec& s = memo->OutlineStyles[std::size_t(n)];
        p += "{\\*\\pnseclvl" + std::to_string(n) + NumberTypeWords(s) + "\\pnhang\\pnindent" +
             std::to_string(memo->OutlineIndents[std::size_t(n)]);
        const std::string before = NumberText(s.TextB), after = NumberText(s.TextA);
        // Unlike SaveNumberStyle, empty before and after texts still write empty "\pntxtb" and
        // "\pntxta" groups, so each level states both.
        p += before.empty() ? "{\\pntxtb}" : "{\\pntxtb{" + MakeStringRTFConform(before) + "}}";
        p += after.empty() ? "{\\pntxta}" : "{\\pntxta{" + MakeStringRTFConform(after) + "}}";
        p += "}\r\n";
    }
    Emit(p);
}

void TRteRTFWriter::SaveNumberStyle(std::string& p, const TParagraph& par, const TRteNumberStyleRec& style) {
    p += "{\\*\\pn ";
    // Bullets get no level word; level 0 is written as body text and other levels keep only their
    // low four bits, so 18 becomes "\pnlvl2".
    if (style.Style != rte_bullet)
        p += par.NumberLevel == 0 ? std::string("\\pnlvlbody")
                                  : "\\pnlvl" + std::to_string(par.NumberLevel & 15);
    p += NumberTypeWords(style) + "\\pnhang\\pnindent" + std::to_string(style.Indent);
    const std::string before = NumberText(style.TextB), after = NumberText(style.TextA);
    if (!before.empty())
        p += "{\\pntxtb{" + MakeStringRTFConform(before) + "}}";
    if (!after.empty())
        p += "{\\pntxta{" + MakeStringRTFConform(after) + "}}";
    p += "}";
}

// ---- the style sheet
// -------------------------------------------------------------------------------------------

namespace {

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

void TRteRTFWriter::WriteStyleSheet() {
    TRteRTFTextIo* io = Io();
    TStringList* used = FMemo()->ParStyleNames.get();
    const TStoreOptions o = H().StoreOptions;
    TRteCustomStyleCollection* collection = io ? io->GetStyleCollection() : nullptr;
    // Nothing is written without a style collection or used style names, or when the options
    // forbid the table.
    if (o.Has(soNoStyleTable) || !collection || !used || used->Count() == 0)
        return;
    Emit("{\\stylesheet");
    // Names the entries add (based-on and next styles) get numbers but no entry of their own.
    const int usedCount = used->Count();
    // The used styles take numbers 1 to Count in list order; the loop bound is fixed beforehand,
    // so names that the entries append are numbered but get no entry here.
    for (int i = 0; i < usedCount; ++i)
        WriteStyleEntry(*collection, used->Get(i), i + 1);
    if (o.Has(soAllStylesInCollection)) {
        // The collection's other styles are numbered after the used ones, so that every number is
        // defined once.
        TStringList all;
        collection->GetStyleList(all);
        for (int i = 0; i < all.Count(); ++i) {
            // Names are compared in lower case, so "Heading" and "heading" count as one style.
            const std::string lower = LowerAscii(all.Get(i));
            bool known = false;
            for (int j = 0; j < usedCount && !known; ++j)
                known = LowerAscii(used->Get(j)) == lower;
            if (known)
                continue;
            // A style that an entry already appended as a based-on or next target keeps its
            // number; otherwise it is appended, and its entry takes its list position plus one.
            int at = used->IndexOf(lower);
            if (at < 0)
                at = used->Add(lower);
            WriteStyleEntry(*collection, all.Get(i), at + 1);
        }
    }
    Emit("}");
}

void TRteRTFWriter::WriteStyleEntry(TRteCustomStyleCollection& collection, std::string name, int number) {
    TRteCustomStyleCollectionItem* item = collection._InternFind(name);
    TRteStyleBinValues v;
    // An unknown name or a failed translation writes nothing, so that number has no entry.
    if (!item || !item->Translate(qobject_cast<TRteCustomRtfEditClass*>(FMemo()->Owner()), v))
        return;
    TStringList& used = *FMemo()->ParStyleNames;
    // Returns -1 for no name, else the position of the lower-cased name, appending it when it is
    // new; appended names extend the list that WriteStyleSheet numbers from.
    auto position = [&](const std::string& styleName) {
        if (styleName.empty())
            return -1;
        const std::string lower = LowerAscii(styleName);
        const int at = used.IndexOf(lower);
        return at >= 0 ? at : used.Add(lower);
    };
    const int basedOn = position(v.BasedOn), next = position(v.Next);
    const TParagraph& par = v.Par;
    const TRteStyleElementsPar pe = v.ParElements;
    std::string p = "{\\s" + std::to_string(number);
    const struct {
        TRteStyleElementPar Element;
        const char* Word;
        int Value;
    } values[] = {{rteseIndentLeft, "\\li", par.IndentLeft},     {rteseIndentRight, "\\ri", par.IndentRight},
                  {rteseIndentFirst, "\\fi", par.IndentFirst},   {rteseSpaceBefore, "\\sb", par.SpaceBefore},
                  {rteseSpaceBetween, "\\sl", par.SpaceBetween}, {rteseSpaceAfter, "\\sa", par.SpaceAfter}};
    // Only the elements that the style itself sets are written, each as its word followed by the
    // value.
    for (const auto& e : values) {
        if (!pe.Has(e.Element))
            continue;
        p += e.Word + std::to_string(e.Value);
        // "\slmult1" directly follows "\sl" when the spacing is a multiple.
        if (e.Element == rteseSpaceBetween && par.Props.Has(paprMultSpacing))
            p += "\\slmult1";
    }
    if (pe.Has(rteseBrdLines)) {
        SaveBorderAttr(p, "\\brdrs", false, par);
        p += "\\brdrw" + std::to_string(par.Border.Width);
    }
    if (pe.Has(rteseAlign)) {
        static const char* const words[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        // Only the low two bits are used, so any alignment value selects one of the four words.
        p += words[par.Align & 3];
    }
    // Both arguments are the paragraph colour, so the result does not depend on the colour mode's
    // choice of argument.
    const int c = MapBackground(par.Color, par.Color);
    if (pe.Has(rteseShading))
        p += "\\shading" + std::to_string((100 - par.Shading) * 100);
    if (pe.Has(rteseColor))
        p += "\\cbpat" + std::to_string(c) + "\\cfpat" + std::to_string(WhiteColor < 1 ? c : WhiteColor);
    if (pe.Has(rteseNumber) || pe.Has(rteseNumberLevel)) {
        // GetNumberText is handed a copy, so the translated style paragraph is left as it is.
        TParagraph copy = par;
        if (TRteRTFTextIo* io = Io(); io && (copy.NumberStyle || copy.NumberLevel)) {
            io->GetNumberText(&copy);
            if (io->CurrentNumberStyle)
                SaveNumberStyle(p, copy, *io->CurrentNumberStyle);
        }
    }
    if (pe.Has(rteseIsOutline))
        p += "\\toc1";
    const TRteStyleElementsChar ce = v.CharElements;
    const TAttr& a = v.Attr;
    if (ce.Has(rteseFontBold))
        p += a.Style.Has(afsBold) ? "\\b1" : "\\b0";
    if (ce.Has(rteseFontItalic))
        p += a.Style.Has(afsItalic) ? "\\i1" : "\\i0";
    if (ce.Has(rteseFontUnderline))
        p += a.Style.Has(afsUnderline) ? "\\ul1" : "\\ul0";
    if (ce.Has(rteseFontFont))
        p += "\\f" + std::to_string(a.Font);
    if (ce.Has(rteseFontSize))
        p += "\\fs" + std::to_string(2 * a.Size);
    if (ce.Has(rteseFontColor))
        p += "\\cf" + std::to_string(MapText(a.TextColorNo));
    if (ce.Has(rteseFontBGColor))
        p += "\\cb" + std::to_string(MapBackground(a.TextColorNo, a.BKColorNo));
    if (basedOn >= 0)
        p += "\\sbasedon" + std::to_string(basedOn + 1);
    if (next >= 0)
        p += "\\snext" + std::to_string(next + 1);
    p += ' ';
    std::u32string shown = Utf8ToUtf32(name);
    // Names are cut to 61 code points and always written in code page 1252.
    if (shown.size() > 61)
        shown.resize(61);
    AppendText(p, shown, 1252, true);
    p += ";}";
    Emit(p);
}

int TRteRTFWriter::WriteHeader(TStream& stream) {
    Stream = &stream;
    // Shading starts from no colour for every document.
    LastShadeColor = 0;
    TTextHeader& h = H();
    std::string p;
    WriteFontTable(p);
    int white = -1;
    // white starts at -1, and WhiteColor takes whatever value FindMatchingColor leaves in it; it
    // must be set before any style entry writes a pattern colour.
    h.FindMatchingColor(clWhite, Use256(), false, white);
    WhiteColor = white;
    WriteColorTable(p);
    // Font and colour tables are emitted and flushed together; a failure of either stores 5 in
    // Result and returns it.
    if (Emit(p) != 0 || Flush() != 0)
        return Result = 5;
    if (!h.StoreOptions.Has(soNoPageFormatInRTF)) {
        p.clear();
        WritePageFormat(p);
        if (Emit(p) != 0 || Flush() != 0)
            return Result = 5;
        TRteRTFTextIo* io = Io();
        if (io && io->BackgroundSaveToFile)
            WriteBackgroundImage();
    }
    WriteStyleSheet();
    // Set after the style sheet; from here on WriteAll is true for every paragraph, styled or not.
    HeaderWritten = true;
    WriteDocumentProperties();
    WriteOutlineLevels();
    Result = std::uint8_t(Flush());
    return Result;
}

// ---- sections, header and footer texts
// ------------------------------------------------------------------------

int TRteRTFWriter::WriteHeaderFooterTexts() {
    TRteRTFText* memo = FMemo();
    auto find = [&](TRtePagePropertyRange r, bool head) {
        TRteSpecialTextProperty* s = memo->FindSpecialTextRange(r, head);
        return s && !s->GetEmpty() ? s : nullptr;
    };
    auto any = [&](TRtePagePropertyRange r) { return find(r, true) || find(r, false); };
    // When texts for the last page or for neither first nor last pages exist, those ranges take
    // the right and left destinations instead of odd and even pages.
    const bool special = any(rteraOnLastPage) || any(rteraNotOnFirstAndLastPages);
    const TRtePagePropertyRange right = special ? rteraOnLastPage : rteraOnOddPages;
    const TRtePagePropertyRange left = special ? rteraNotOnFirstAndLastPages : rteraOnEvenPages;
    // A first page of its own: one with texts of its own (an empty one keeps it blank), or one that
    // the running texts leave out.
    const bool first = any(rteraOnFirstPage) || memo->FindSpecialTextRange(rteraOnFirstPage, true) ||
                       memo->FindSpecialTextRange(rteraOnFirstPage, false) || any(rteraNotOnFirstPage);
    // Facing pages are needed as soon as either side has a text of its own or the special layout
    // is in use.
    const bool facing = special || any(right) || any(left);

    std::string p = "\\endnhere\\sectdefaultcl";
    if (special)
        p += "\\kxspecialhf";
    if (first)
        p += "\\titlepg";
    if (facing)
        p += "\\facingp";
    // A failed emit returns 5 before any destination is written.
    if (Emit(p) != 0)
        return 5;

    // The text of the pages that have none of their own: of all pages, or of all but the first.
    auto running = [&](bool head) {
        // Texts for all pages take precedence over texts for all but the first page.
        TRteSpecialTextProperty* s = find(rteraOnAllPages, head);
        return s ? s : find(rteraNotOnFirstPage, head);
    };
    auto orAll = [&](TRtePagePropertyRange r, bool head) {
        TRteSpecialTextProperty* s = find(r, head);
        return s ? s : running(head);
    };
    // What the first page shows: its own text (none when that is empty), else an odd page's.
    auto pageOne = [&](bool head) {
        // A first-page text found directly counts even when empty, and then yields no text at all.
        if (TRteSpecialTextProperty* s = memo->FindSpecialTextRange(rteraOnFirstPage, head))
            return s->GetEmpty() ? nullptr : s;
        // Only with odd and even pages does the first page borrow the odd-page text; otherwise it
        // shows the all-pages text or nothing.
        TRteSpecialTextProperty* s = facing && !special ? find(rteraOnOddPages, head) : nullptr;
        return s ? s : find(rteraOnAllPages, head);
    };
    struct TDest {
        const char* Word;
        TRteSpecialTextProperty* Text;
        bool Head;
    };
    std::vector<TDest> dests;
    // First-page destinations come first, followed by either the four facing ones or the plain
    // header and footer.
    if (first) {
        dests.push_back({"headerf", pageOne(true), true});
        dests.push_back({"footerf", pageOne(false), false});
    }
    if (facing) {
        dests.push_back({"headerr", orAll(right, true), true});
        dests.push_back({"headerl", orAll(left, true), true});
        dests.push_back({"footerr", orAll(right, false), false});
        dests.push_back({"footerl", orAll(left, false), false});
    } else {
        dests.push_back({"header", running(true), true});
        dests.push_back({"footer", running(false), false});
    }
    // The body's start paragraph is put back after each text, so the body write that follows
    // starts where it would have.
    TParagraph* body = StartPar;
    for (const TDest& d : dests) {
        // A destination without text gets no group.
        if (!d.Text)
            continue;
        // Area and AreaRange tell the shared walk which text it is writing.
        Area = d.Head ? rteHeader : rteFooter;
        AreaRange = d.Text->Range;
        StartPar = d.Text->Paragraphs();
        StartLine = nullptr;
        Emit(std::string("{\\") + d.Word + " ");
        // Each text starts afresh: no row definition, numbering or shading carries over.
        LastTableId = 0;
        RowCellCount = 0;
        NumberOpen = false;
        HasLastNumberStyle = false;
        LastShadeColor = 0;
        KeepNOpen = false;
        const int r = TRteTextWriter::WriteText(*Stream);
        std::string close;
        CloseRTFCodeGroups(close);
        // The bottom record belongs to this destination group.
        while (!Stack.empty()) {
            Stack.pop_back();
            if (!Stack.empty())
                close += '}';
        }
        close += "}\r\n";
        StartPar = body;
        // An error of the text write takes precedence; a failed emit gives 5.
        if (r != 0 || Emit(close) != 0)
            return r != 0 ? r : 5;
    }
    return 0;
}

int TRteRTFWriter::WriteText(TStream& stream) {
    Stream = &stream;
    // The first paragraph number is kept only when the write begins partway into a paragraph, on a
    // later line or past its first position, otherwise -1.
    FirstParNumber = StartPar && StartLine && (StartLine->Prev || StartPos > 0) ? StartPar->ParNumber : -1;
    TParagraph* const endPar = EndPar;
    TLine* const endLine = EndLine;
    TParagraph* const startPar = StartPar;
    int result = 0;
    {
        // The destructor restores the end and start markers and clears InHeaderFooter when the
        // block is left, even when the header and footer texts fail.
        struct TRestore {
            TRteRTFWriter& W;
            TParagraph *EP, *SP;
            TLine* EL;
            ~TRestore() {
                W.EndPar = EP;
                W.EndLine = EL;
                W.StartPar = SP;
                W.InHeaderFooter = false;
            }
        } restore{*this, endPar, startPar, endLine};
        // End markers are cleared so that each header or footer text is written whole.
        EndPar = nullptr;
        EndLine = nullptr;
        InHeaderFooter = true;
        // Header and footer texts are written only for a write that starts at a paragraph rather
        // than at a line, and only when the options allow them.
        if (!StartLine && StartPar && !H().StoreOptions.Has(soNoHeaderText))
            result = WriteHeaderFooterTexts();
    }
    if (result != 0)
        return result;
    // The body is written with fresh table state: the table lookup cache is emptied and no row
    // definition carries over from the header and footer texts.
    Area = rteBody;
    AreaRange = rteraOnAllPages;
    FTableIndex.clear();
    FTableCacheId = -1;
    LastTableId = 0;
    RowCellCount = 0;
    return TRteTextWriter::WriteText(stream);
}

} // namespace kx
