// What each known tag of the HTML reader does: the head and body, text blocks and list items,
// headings, links and bookmarks, alignment, character styles, fonts and colours, lists and DIV, line
// breaks, rules and the tags that become embedded objects.
#include "richtext/model/reading/RteHTMLReader.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteRTFTextIo.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/writing/RteHTMLWriter.h"

#include "platform/core/Files.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>

namespace kx {

namespace {

// Strips leading characters only: control characters, blanks, quotes and equals signs. Trailing
// characters stay, so ` "#top` becomes `#top`. Both the href and name values of a link pass
// through it.
std::string Trimmed(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size() &&
           (static_cast<unsigned char>(value[i]) <= 32 || value[i] == '"' || value[i] == '='))
        ++i;
    return value.substr(i);
}

// A paragraph counts as a list item when either its number style or its outline level is set.
// DoPar uses this to start a new paragraph for a P that follows an item.
bool IsNumbered(const TParagraph* p) {
    return p->NumberStyle != 0 || p->NumberLevel != 0;
}

// The extension of a file name or address, with its dot; empty when it has none.
std::string ExtensionOf(const std::string& name) {
    // The query and fragment are cut off first, so a dot in them is never taken. For example,
    // "img/logo.PNG#top" gives ".PNG", with its case kept.
    const std::size_t cut = name.find_first_of("?#");
    const std::string path = name.substr(0, cut);
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last slash or backslash belongs to a folder name. For example, "pics/a.b/c"
    // has its dot at 6 and its slash at 8, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

} // namespace

// ---- helpers ------------------------------------------------------------------------------------------

void TRteHTMLReader::ApplyAlign(TParagraph* par, bool hasFallback, TParAlign fallback) {
    // With no ALIGN attribute the fallback is applied only when hasFallback is set. An ALIGN value
    // this reader does not know leaves Align as it was, and the fallback is not used.
    const std::string* value = Attr("align");
    if (!value) {
        if (hasFallback)
            par->Align = fallback;
        return;
    }
    const std::string v = [&] {
        // Only ASCII letters are lowered, so "CENTER" and "Center" both match "center".
        std::string s = *value;
        for (char& c : s)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    }();
    if (v == "center")
        par->Align = paralCenter;
    else if (v == "left")
        par->Align = paralLeft;
    else if (v == "right")
        par->Align = paralRight;
    else if (v == "justified" || v == "justify")
        par->Align = paralBlock;
}

bool TRteHTMLReader::ParseColor(const std::string& value, TColor& color) {
    // A value starting with '#' is always accepted. The digits after it are padded with '0' or cut
    // to six, so "#F0A" is read as "F0A000" and characters after the sixth are ignored.
    if (!value.empty() && value[0] == '#') {
        // The digit pairs at 2-3, 4-5 and 6-7; a missing digit counts as 0.
        std::string digits = value.substr(1);
        digits.resize(6, '0');
        color =
            RGB(BufferToHex(digits.data()), BufferToHex(digits.data() + 2), BufferToHex(digits.data() + 4));
        return true;
    }
    // Names are compared without regard to case against the RteHTColorNames table, and the first
    // match wins.
    for (const TRteHTColorName& c : RteHTColorNames)
        if (CompareTextIgnoreCase(value, c.Name) == 0) {
            color = RGB(c.Red, c.Green, c.Blue);
            return true;
        }
    // Any other name is not a colour this reader knows: the attribute is left out.
    return false;
}

int TRteHTMLReader::ColorIndex(TColor color) const {
    int index = 0;
    // When the header finds no matching colour, or gives a negative index, the result is index 0.
    if (!Header->FindMatchingColor(color, FMemo()->Use256Colors, false, index) || index < 0)
        return 0;
    return index;
}

int TRteHTMLReader::FontIndex(const std::string& name) const {
    return RteHTMLFontIndex(*Header, name);
}

void TRteHTMLReader::LoadBitmap(std::unique_ptr<TGraphic>& graphic, const std::string& name) {
    TRteRTFTextIo* io = Io();
    // A bitmap-request handler, when one is set, takes over completely. Whatever it leaves in
    // graphic is the result, and the file lookup below is skipped.
    if (io && io->OnHTMLBitmapRequest) {
        io->OnHTMLBitmapRequest(io->Owner(), name, graphic);
        return;
    }
    std::string path;
    // The name is tried as given first, then with HTMLFilePath joined in front of it without any
    // separator.
    if (FileExists(name))
        path = name;
    else if (!HTMLFilePath.empty() && FileExists(HTMLFilePath + name))
        path = HTMLFilePath + name;
    if (path.empty())
        return;
    try {
        auto bitmap = std::make_unique<TBitmap>();
        // The bitmap moves into graphic only after LoadFromFile returns. A load that throws
        // therefore leaves graphic as the caller passed it.
        bitmap->LoadFromFile(path);
        graphic = std::move(bitmap);
    } catch (const std::exception&) {
        // no picture
    }
}

// ---- dispatch -----------------------------------------------------------------------------------------

void TRteHTMLReader::DoTag(const TRteHTSym& row, bool closing) {
    switch (row.Kind) {
    case htdDefs:
        DoDefs(row, closing);
        break;
    case htdPar:
        // Within htdPar, P1 selects the handler: 3 is a heading (P2 its level), 2 is a table cell
        // handled by DoTable, and anything else is P or LI.
        if (row.P1 == 3)
            DoHeading(row.P2, closing);
        else if (row.P1 == 2)
            DoTable(row, closing);
        else
            DoPar(row, closing);
        break;
    case htdNewLine:
        if (!closing)
            DoNewLine();
        break;
    case htdAnchor:
        DoAnchor(closing);
        break;
    case htdAlign:
        // A closing align tag, or an opening one with P1 of 0, resets the paragraph to left
        // alignment.
        if (!closing && row.P1 > 0)
            CurPar->Align = TParAlign(row.P1);
        else
            CurPar->Align = paralLeft;
        break;
    case htdAttr:
        DoAttr(row, closing);
        break;
    case htdTable:
        DoTable(row, closing);
        break;
    case htdList:
        DoList(row, closing);
        break;
    case htdSpecial:
        if (!closing)
            DoRule();
        break;
    case htdIgnore:
        // Text is ignored from the opening tag until the matching closing tag.
        IgnoreText = !closing;
        break;
    case htdHTML:
        if (closing)
            IgnoreText = true;
        break;
    default:
        break;
    }
}

// ---- head and body ------------------------------------------------------------------------------------

void TRteHTMLReader::DoDefs(const TRteHTSym& row, bool closing) {
    switch (row.P1) {
    case 0: { // body
        TRteRTFTextIo* io = Io();
        // Body attributes are read only when the IO object exists and BackgroundLoadFromFile is
        // set, and only from the opening tag.
        if (closing || !io || !io->BackgroundLoadFromFile)
            break;
        if (const std::string* v = Attr("bgcolor")) {
            TColor color = 0;
            if (ParseColor(*v, color))
                io->BackgroundColor = color;
            // A BGCOLOR attribute ends the work even when its value is not a known colour, so
            // BACKGROUND is then never read.
            break;
        }
        if (const std::string* v = Attr("background")) {
            io->BackgroundPath = *v;
            std::unique_ptr<TGraphic> graphic;
            LoadBitmap(graphic, *v);
            if (graphic) {
                try {
                    // The loaded graphic is copied into a new TBitmap by Assign. If that throws,
                    // the background bitmap and its flags stay unset, but the path and the
                    // footnote are still stored.
                    auto copy = std::make_unique<TBitmap>();
                    copy->Assign(*graphic);
                    io->BackgroundBitmap = std::move(copy);
                    io->DrawObjectBackground = true;
                    io->BackgroundKeep = 1;
                } catch (const std::exception&) {
                    // a picture of another kind is not taken
                }
            }
            // The attribute text is stored in the document through FootnoteChar. Whether the store
            // mode is footnote decides the second argument.
            FootnoteChar("body background=\"" + *v + "\"", HTMLStoreComment != shcFootnote);
        }
        break;
    }
    case 1: // title
        // While InTitle is set the text goes to the title; opening the tag clears any earlier
        // title.
        InTitle = !closing;
        if (!closing)
            Header->Title.clear();
        // The title's blanks are not the text's.
        PendingBlanks = 0;
        break;
    case 2: // basefont
        if (!closing)
            DoFont();
        break;
    default:
        break;
    }
}

// ---- text blocks --------------------------------------------------------------------------------------

void TRteHTMLReader::DoPar(const TRteHTSym& row, bool closing) {
    if (closing || IgnoreText)
        return;
    if (row.P1 == 0) { // p
        // Inside a table cell a P only breaks the line, because a new paragraph would start a new
        // cell.
        if (InTable) {
            LineBreak();
        } else {
            if (IsNumbered(CurPar)) {
                // ParInItem tells the next LI that this paragraph already belongs to the item, so
                // the LI makes no further paragraph.
                GetNewParagraph();
                ParInItem = true;
            } else if (LineHasChars() || NewParAfterHeading) {
                GetNewParagraph();
            }
            NewParAfterHeading = false;
            CurPar->SpaceBefore = CurPar->SpaceAfter = 144;
            // The paragraph takes the indent of the current list level, so a P inside a list lines
            // up with its items. Outside a list the indent is 0.
            const int indent = ListLevel >= 1 ? ListRecords[std::size_t(ListLevel)].Indent : 0;
            CurPar->IndentFirst = CurPar->IndentLeft = std::int16_t(indent);
            SkipNextBreak = false;
        }
        ApplyAlign(CurPar, true, paralLeft);
        return;
    }
    // li
    if (!InTable || SkipNextBreak) {
        // When SkipNextBreak is set, a break has just made a fresh paragraph, and the item takes
        // it over instead of adding another one.
        if (!SkipNextBreak) {
            if (!LineHoldsText() && !ParInItem) {
                if (RteReadAllNewHTPar) {
                    CurPar->SpaceBefore = CurPar->SpaceAfter = CurPar->SpaceBetween = 0;
                    GetNewParagraph();
                }
            } else {
                GetNewParagraph();
            }
        }
        ParInItem = false;
        NewParAfterHeading = false;
    }
    // Inside a table an LI without a preceding break only breaks the line within the cell.
    if (InTable && !SkipNextBreak)
        LineBreak();
    SkipNextBreak = false;
    const TListRecord& rec = ListRecords[std::size_t(ListLevel)];
    TRteRTFText* memo = FMemo();
    if (rec.Kind == rte_bullet) {
        TRteNumberStyleRec style{};
        style.Style = rte_bullet;
        // A bullet item gets its own number style, holding BulletChar encoded as UTF-8 in the
        // BulletFont font. The style is added only when the memo has a NumberStyles list.
        RteSetNumberText(style.TextB, Utf32ToUtf8(std::u32string(1, BulletChar)).c_str());
        style.Font = std::uint8_t(FontIndex(BulletFont));
        if (memo->NumberStyles)
            CurPar->NumberStyle = memo->NumberStyles->AddStyle(style);
        CurPar->NumberLevel = 0;
    } else {
        // A numbered item takes the first outline level from 1 to 9 whose style matches the list's
        // kind. When no level matches, it takes level 9.
        int level = 9;
        for (int i = 1; i <= 9; ++i)
            if (memo->OutlineStyles[std::size_t(i)].Style == rec.Kind) {
                level = i;
                break;
            }
        // A numbered item inside a bullet list is numbered, not bulleted as the paragraph before.
        CurPar->NumberStyle = 0;
        CurPar->NumberLevel = std::uint8_t(level);
    }
    // Cells keep their own indents and spacing; only a paragraph outside a table takes the list
    // record's indents and tab set.
    if (!CurPar->Props.Has(paprIsTable)) {
        CurPar->IndentLeft = std::int16_t(rec.Indent);
        CurPar->IndentFirst = std::int16_t(rec.FirstIndent);
        CurPar->SpaceBefore = CurPar->SpaceAfter = 0;
        CurPar->Tabs = rec.Tabs;
    }
    ApplyAlign(CurPar, true, paralLeft);
}

void TRteHTMLReader::DoHeading(int level, bool closing) {
    if (closing) {
        CurAttr = SavedAttr;
        // The character attributes come back from SavedAttr at once. The paragraph properties
        // saved in SavedPar are only flagged for restoring, and NewParAfterHeading makes the next
        // P or list start a fresh paragraph.
        RestoreParProps = true;
        NewParAfterHeading = true;
        return;
    }
    if (LineHoldsText())
        GetNewParagraph();
    SavedAttr = CurAttr;
    // The attributes are saved after any new paragraph is made, so the closing tag restores the
    // state of the heading's own paragraph.
    SavedPar = *CurPar;
    // "h7" takes the seventh row and anything beyond it the last row as well.
    const TRteHTStyle& row = HTStyle[std::size_t(std::clamp(level, 1, int(HTStyle.size())) - 1)];
    CurAttr.Size = std::uint8_t(row.Size);
    CurAttr.Style = row.Style;
    CurPar->Align = row.Align;
    CurPar->SpaceBefore = std::int16_t(row.SpaceBefore);
    CurPar->SpaceAfter = std::int16_t(row.SpaceAfter);
    CurPar->IndentFirst = std::int16_t(row.IndentFirst);
    CurPar->IndentLeft = std::int16_t(row.IndentLeft);
    if (TStringList* names = FMemo()->ParStyleNames.get()) {
        // The style name uses the level before clamping, so "h9" is a style of its own even though
        // it shares its look with the last table row. Style holds the list index plus 1, which
        // leaves 0 for no style.
        const std::string name = "h" + std::to_string(level);
        int at = names->IndexOf(name);
        if (at < 0)
            at = names->Add(name);
        CurPar->Style = at + 1;
    }
    // With no fallback, a heading without ALIGN keeps the alignment from its style row.
    ApplyAlign(CurPar, false, paralLeft);
}

// ---- links and bookmarks ------------------------------------------------------------------------------

void TRteHTMLReader::DoAnchor(bool closing) {
    if (!closing) {
        // As for character styles: a blank before the link is not part of it.
        if (PendingBlanks > 0) {
            PrintChar(32);
            AtParStart = true;
        }
        PendingBlanks = 0;
        HrefText.clear();
        NameText.clear();
        if (const std::string* v = Attr("href")) {
            HrefText = Trimmed(*v);
            // An empty or blank-only href does not mark the text as a link, but HrefText is still
            // reset.
            if (!HrefText.empty())
                CurAttr.Style.Include(afsHyperLink);
        }
        if (const std::string* v = Attr("name")) {
            NameText = Trimmed(*v);
            TStringList* labels = FMemo()->BookmarkLabels.get();
            if (!NameText.empty() && labels) {
                // The name-to-index map is built from the memo's labels once, on the first named
                // anchor. emplace keeps the first index when a label appears twice.
                if (!FBookmarksLoaded) {
                    for (int i = 0; i < labels->Count(); ++i)
                        FBookmarks.emplace(labels->Get(i), i);
                    FBookmarksLoaded = true;
                }
                auto it = FBookmarks.find(NameText);
                int position = it != FBookmarks.end() ? it->second : -1;
                // Once MaxBookmarks labels exist, an unknown name gets no bookmark, and the text
                // is not marked.
                if (position < 0 && labels->Count() < MaxBookmarks) {
                    position = labels->Add(NameText);
                    FBookmarks.emplace(NameText, position);
                }
                if (position >= 0) {
                    CurAttr.ObjectNo = std::uint16_t(position);
                    CurAttr.Style.Include(afsBookmark);
                }
            }
        }
        return;
    }
    // At the link's end its target is printed right after the link text as hidden characters. Text
    // that was hidden before the link stays hidden.
    if (CurAttr.Style.Has(afsHyperLink)) {
        CurAttr.Style.Exclude(afsHyperLink);
        const bool wasHidden = CurAttr.Style.Has(afsHidden);
        CurAttr.Style.Include(afsHidden);
        for (char32_t c : Utf8ToUtf32(HrefText))
            PrintChar(int(c));
        if (!wasHidden)
            CurAttr.Style.Exclude(afsHidden);
    }
    if (CurAttr.Style.Has(afsBookmark)) {
        CurAttr.Style.Exclude(afsBookmark);
        // ObjectNo holds the bookmark's label index only while the anchor is open, and is cleared
        // with it.
        CurAttr.ObjectNo = 0;
    }
}

// ---- character styles and fonts -----------------------------------------------------------------------

void TRteHTMLReader::DoAttr(const TRteHTSym& row, bool closing) {
    // A blank before the tag is stored before the style changes; the blanks right after it are
    // then not stored again.
    if (PendingBlanks > 0) {
        PrintChar(32);
        AtParStart = true;
    }
    PendingBlanks = 0;
    // Opening tags include the style and closing tags exclude it. Nesting is not counted, so an
    // inner closing tag ends a style opened by an outer tag.
    auto style = [&](TOneWrtStyle s) {
        if (closing)
            CurAttr.Style.Exclude(s);
        else
            CurAttr.Style.Include(s);
    };
    switch (row.P1) {
    case 1:
        style(afsBold);
        break;
    case 2:
        style(afsUnderline);
        break;
    case 3:
        style(afsItalic);
        break;
    case 4:
        style(afsSub);
        break;
    case 5:
        style(afsSuper);
        break;
    case 6: // pre
        if (!closing) {
            // PRE saves the state first, so its closing tag's PopState brings back the font, style
            // and size it replaced.
            PushState();
            Preformatted = true;
            CurPar->Props.Include(paprPreformat);
            CurAttr.Font = std::uint8_t(FontIndex("Courier New"));
            CurAttr.Style = {};
            CurAttr.Size = 10;
        } else {
            Preformatted = false;
            PopState();
        }
        break;
    case 7: // font
        if (!closing) {
            // FONT is paired the same way: each opening pushes the state and each closing pops it,
            // so nested FONT tags unwind in order.
            PushState();
            DoFont();
        } else {
            PopState();
        }
        break;
    case 8: // small
        // SMALL goes one size class below BaseSizeClass and its closing tag returns to that class.
        // With a base class of 1, an opening SMALL changes nothing.
        if (!closing && BaseSizeClass >= 2)
            CurAttr.Size = std::uint8_t(RteHTMLReadPoints(BaseSizeClass - 1));
        else if (closing && BaseSizeClass >= 1)
            CurAttr.Size = std::uint8_t(RteHTMLReadPoints(BaseSizeClass));
        break;
    default:
        break;
    }
}

void TRteHTMLReader::DoFont() {
    const bool use256 = FMemo()->Use256Colors;
    if (const std::string* v = Attr("face")) {
        // "courier" in any case is mapped to "Courier New"; any other non-empty face is looked up
        // by name.
        const std::string face = CompareTextIgnoreCase(*v, "courier") == 0 ? std::string("Courier New") : *v;
        if (!face.empty())
            CurAttr.Font = std::uint8_t(FontIndex(face));
    }
    TColor color = 0;
    if (const std::string* v = Attr("color"); v && ParseColor(*v, color)) {
        const int index = ColorIndex(color);
        CurAttr.TextColorNo =
            use256 ? std::uint8_t(index) : std::uint8_t((CurAttr.TextColorNo & 0xF0) | (index & 0x0F));
    }
    if (const std::string* v = Attr("bgcolor"); v && ParseColor(*v, color)) {
        const int index = ColorIndex(color);
        if (use256)
            CurAttr.BKColorNo = std::uint8_t(index);
        else
            CurAttr.TextColorNo = std::uint8_t((CurAttr.TextColorNo & 0x0F) | ((index & 0x0F) << 4));
    }
    if (const std::string* v = Attr("size")) {
        int size;
        // A leading sign makes the size relative to BaseSizeClass, and the result is clamped to 1
        // through 7. For example, with a base of 3, "+2" gives class 5 and "-5" gives -2, which
        // becomes class 1.
        if (!v->empty() && (*v)[0] == '+')
            size = BaseSizeClass + ReadInteger(v->substr(1), 0);
        else if (!v->empty() && (*v)[0] == '-')
            size = BaseSizeClass - ReadInteger(v->substr(1), 0);
        else
            size = ReadInteger(*v, 1);
        CurAttr.Size = std::uint8_t(RteHTMLReadPoints(std::clamp(size, 1, 7)));
    }
}

// ---- lists and DIV ------------------------------------------------------------------------------------

void TRteHTMLReader::DoList(const TRteHTSym& row, bool closing) {
    const bool div = row.P1 == 0;
    if (closing) {
        // The level never falls below 0, so surplus closing tags are harmless to the level count.
        ListLevel = std::max(ListLevel - 1, 0);
        if (InTable) {
            LineBreak();
        } else if ((RteReadAllNewHTPar || LineHasChars()) && !SkipNextBreak) {
            GetNewParagraph();
            // SkipNextBreak lets the next break or item take over the paragraph just made, instead
            // of making another empty one.
            SkipNextBreak = true;
        }
        if (ListLevel > 0) {
            const TListRecord& rec = ListRecords[std::size_t(ListLevel)];
            CurPar->IndentLeft = std::int16_t(rec.Indent);
            CurPar->IndentFirst = std::int16_t(rec.FirstIndent);
        } else {
            CurPar->IndentFirst = CurPar->IndentLeft = 0;
            CurPar->NumberStyle = CurPar->NumberLevel = 0;
        }
        return;
    }
    // Beyond MaxListLevel an opening tag changes nothing, and its record is not reset.
    if (ListLevel >= MaxListLevel)
        return;
    ++ListLevel;
    TListRecord& rec = ListRecords[std::size_t(ListLevel)];
    rec = TListRecord{};
    // P1 selects the kind: 0 is DIV, 1 and 3 are bullet lists, and 2 is a numbered list whose TYPE
    // letter picks A, I, a, i or, by default, 1.
    if (row.P1 == 1 || row.P1 == 3) {
        rec.Kind = rte_bullet;
    } else if (row.P1 == 2) {
        const std::string* type = Attr("type");
        const char t = type && !type->empty() ? (*type)[0] : '1';
        rec.Kind = t == 'A' ? rte_lg_a : t == 'I' ? rte_lg_i : t == 'a' ? rte_a : t == 'i' ? rte_i : rte_1;
    }
    if (div) {
        // ReuseParagraph is turned off around the paragraph made for the DIV and back on after it.
        ReuseParagraph = false;
        if ((!RteReadAllNewHTPar && !LineHasChars()) || SkipNextBreak)
            SkipNextBreak = false;
        else
            GetNewParagraph();
        ReuseParagraph = true;
        // Kind 0 marks the level as a DIV, so DoNewLine keeps breaks inside it as line breaks.
        rec.Kind = 0;
        CurPar->SpaceAfter = CurPar->SpaceBefore = CurPar->SpaceBetween = CurPar->IndentFirst = 0;
        ApplyAlign(CurPar, true, paralLeft);
        return;
    }
    // Inside a cell the level is counted but gets no indent or tab, because the cell keeps its
    // layout.
    if (CurPar->Props.Has(paprIsTable))
        return;
    if (LineHasChars() || NewParAfterHeading)
        GetNewParagraph();
    if (row.P1 == 3) {
        // P1 3 always hangs one step of 576, whatever its depth, and adds no tab stop.
        rec.Indent = 576;
        rec.FirstIndent = -576;
    } else {
        // Each level indents 576 more, and the first line hangs back to the previous level. For
        // example, at level 2 Indent is 1152 and FirstIndent is 576 - 1152 = -576, both rounded by
        // the header, with a left tab at 1152.
        rec.Indent = Header->RoundTwips(ListLevel * 576);
        rec.FirstIndent = Header->RoundTwips((ListLevel - 1) * 576 - rec.Indent);
        Header->AddTab(rec.Indent, tkLeft);
        rec.Tabs = Header->TabSet;
    }
    ListIndent = rec.Indent;
}

// ---- breaks, rules, objects ---------------------------------------------------------------------------

void TRteHTMLReader::DoNewLine() {
    // Inside a list a break starts a paragraph; inside a DIV (a level of kind 0) it stays a line
    // break, as it is in the paragraphs the HTML writer puts in DIV elements.
    if (ListLevel < 1 || InTable || ListRecords[std::size_t(ListLevel)].Kind == 0) {
        LineBreak();
    } else {
        // The two paragraphs a break splits are joined with no space between them.
        TParagraph* previous = CurPar;
        GetNewParagraph();
        previous->SpaceAfter = 0;
        CurPar->SpaceBefore = 0;
    }
    PendingBlanks = 0;
    // Marks that a break has just happened, so a following P, LI or closing list does not add a
    // further paragraph.
    SkipNextBreak = true;
    AtParStart = true;
}

void TRteHTMLReader::DoRule() {
    if (IgnoreText || InTitle || FObjects >= MaxObjects)
        return;
    // SIZE defaults to 2 and is at least 1. The height is 20 times SIZE, so SIZE 5 gives 100
    // twips, and the cap of 1000 gives 20000.
    int n = 2;
    if (const std::string* v = Attr("size"))
        n = std::max(ReadInteger(*v, 1), 1);
    n = std::min(n, 1000); // a rule is at most 20000 twips high
    TTextObj* e = AddObject(new TRteOHorzLine(nullptr));
    TRteObject* line = static_cast<TRteObject*>(e->Obj);
    e->WidthTW = line->GetWidthTW();
    line->SetHeightTW(n * 20);
    e->HeightTW = n * 20;
    ObjectChar(*e, false);
}

void TRteHTMLReader::DoObjectTag(const std::string& name) {
    if (IgnoreText || InTitle || FObjects >= MaxObjects)
        return;
    std::string cls;
    if (name == "img") {
        if (const std::string* src = Attr("src")) {
            const std::string ext = ExtensionOf(*src);
            if (!ext.empty()) {
                cls = RteOFindClass(ext);
                // When the registry's answer holds '=', the class name is the part after it, up to
                // 100 characters. Images with no extension, or an unknown one, fall back to
                // TRteOImage.
                if (const std::size_t eq = cls.find('='); eq != std::string::npos)
                    cls = cls.substr(eq + 1, 100);
            }
        }
        if (cls.empty())
            cls = "TRteOImage";
    } else if (name == "textarea") {
        cls = "TRteOMemo";
    } else if (name == "input") {
        const std::string* type = Attr("type");
        cls = type && CompareTextIgnoreCase(*type, "CHECKBOX") == 0 ? "TRteOCheckBox" : "TRteOEdit";
    } else {
        cls = "TRteOCombobox";
    }
    std::unique_ptr<TRteObject> made;
    try {
        // A class that cannot be created drops the tag before anything is added to the text.
        made = CreateTRteTOClass(nullptr, cls);
    } catch (const std::exception&) {
        return; // no object, and the tag is dropped
    }
    ObjectReadsChars = false;
    TRteObject* object = made.get();
    TTextObj* e = AddObject(made.release());
    TRteRTFTextIo* io = Io();
    TEmbeddedControl* control = object->GetControl();
    // The control is parented to the editor window only while ReadHTMLCodeStart runs, and is
    // unparented afterwards whether or not that call throws.
    QObject* editor = io ? io->EditorWindow() : nullptr;
    if (control && editor)
        control->SetParent(editor);
    bool started = false;
    bool failed = false;
    try {
        started = object->ReadHTMLCodeStart(name, *this);
    } catch (const std::exception&) {
        failed = true;
    }
    if (control && editor)
        control->SetParent(nullptr);
    if (failed) {
        // The object is given up: its entry goes with it, and nothing stands in the text.
        FMemo()->TxtObjDelete(e->Number);
        CurObject = nullptr;
        return;
    }
    e->WidthTW = object->GetWidthTW();
    e->HeightTW = object->GetHeightTW();
    const std::string* align = Attr("align");
    const std::string a = align ? *align : std::string();
    const bool left = CompareTextIgnoreCase(a, "left") == 0, center = CompareTextIgnoreCase(a, "center") == 0,
               right = CompareTextIgnoreCase(a, "right") == 0;
    if (left || center || right) {
        const int room = Header->GetPageWidth() - Header->GetLeftMargin() - Header->GetRightMargin();
        e->Anchor = rteotPar;
        // An aligned object is anchored to the current paragraph instead of standing in the text.
        // For example, with 9000 twips of room and a 3000-wide object, center gives an XOffset of
        // 3000 and right gives 6000.
        e->AnchorIndex = ParCounter;
        e->Part = rteBody;
        e->YOffset = 0;
        e->Used = true;
        e->XOffset = left ? 0 : center ? (room - e->WidthTW) / 2 : room - e->WidthTW;
    } else {
        ObjectChar(*e, false);
    }
    // Only an object whose ReadHTMLCodeStart returned true stays current, with ObjectReadsChars
    // set, so that what follows in the page goes to it.
    CurObject = started ? object : nullptr;
    ObjectReadsChars = started;
}

} // namespace kx
