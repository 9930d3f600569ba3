// Measuring paragraphs: every character gets its width, height and base line from the font cache,
// objects their size, and each line the height of its tallest character; plus the width reserved
// for paragraph numbers and the mask of styles that are not shown.
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteNumberText.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"

#include <QString>
#include <algorithm>

namespace kx {

namespace {

// Whether two characters belong to one run of the same font.
bool SameFont(const TAttr& a, const TAttr& b) {
    // Runs are split where font, size or style changes, and each run sets the font once through
    // SetGlobalVar.
    return a.Font == b.Font && a.Size == b.Size && a.Style == b.Style;
}

// Only zero becomes 1; negative values pass through unchanged.
std::int16_t AtLeastOne(int v) {
    return std::int16_t(v == 0 ? 1 : v);
}

} // namespace

// Measures a paragraph unless measuring is already running, layout is locked or suspended, or the
// paragraph is hidden.
void TRteRTFTextPaint::InitializePar(TParagraph* par) {
    if (FMeasuring || LayoutLocked || !FCanvas || !par || par->Props.Has(paprHidden) ||
        PaintMode.Has(prWait) || LayoutSuspended)
        return;
    // FMeasuring is true while measuring, so a nested call returns at the guard above.
    TValueScope<bool> measuring(FMeasuring, true);
    MeasurePar(par);
    // An empty paragraph after it takes its font from it, so it is measured along.
    TParagraph* next = par->Next;
    // The next paragraph is measured too only when it is a single line with no characters and is
    // not hidden.
    if (next && next->FirstLine && !next->FirstLine->Next && next->FirstLine->Len == 0 &&
        !next->Props.Has(paprHidden))
        MeasurePar(next);
}

// Fills each character's width, height and base, and each line's height and base, run by run, then
// marks the paragraph for reformatting. Lines without attributes are skipped. paprHasFields is
// cleared here and set again by MeasureObject for each field found.
void TRteRTFTextPaint::MeasurePar(TParagraph* par) {
    par->Props.Exclude(paprHasFields);
    const bool dbcs = DBCSMode.Has(rtedb_Enabled);
    for (TLine* line = par->FirstLine; line; line = line->Next) {
        if (!line->HasAttrs())
            continue;
        line->Height = 0;
        line->Base = 0;
        const int len = line->Len;
        bool afterLead = false;
        int i = 0;
        while (i < len) {
            TAttr& first = line->Attrs[std::size_t(i)];
            first.Style.Exclude(afsDBCSOne);
            first.Style.Exclude(afsDBCSTwo);
            int end = i + 1;
            if (par->Props.Has(paprNoRTF)) {
                // A paragraph of fixed attributes: one run in the first character's attribute.
                end = len;
                // With paprNoRTF, the whole line is one run, and its first attribute is
                // overwritten with the paragraph's first character's attribute, which sets the
                // font for the line.
                if (par->FirstLine->HasAttrs() && &first != &par->FirstLine->Attrs[0])
                    first = par->FirstLine->Attrs[0];
            } else {
                while (end < len && SameFont(line->Attrs[std::size_t(end)], first))
                    ++end;
            }
            SetGlobalVar(first);
            for (int j = i; j < end; ++j) {
                TAttr& a = line->Attrs[std::size_t(j)];
                char32_t c = line->Chars[std::size_t(j)];
                if (a.Size == 0)
                    a.Size = std::uint8_t(DefaultFontSize);
                // A zero character ends the run right after it, and measuring continues with a new
                // run from there.
                if (c == 0) {
                    end = j + 1;
                    break;
                }
                const bool object = c == RteObjectChar && a.Style.Has(afsIsObject);
                if (a.Style.Intersects(HiddenStyleMask)) {
                    // Hidden text takes no room; an object in it is still the text's.
                    if (object)
                        MeasureObject(par, line, j, a);
                    a.Width = a.Height = a.Base = 0;
                    continue;
                }
                if (object) {
                    MeasureObject(par, line, j, a);
                    // Measuring an object can change the canvas font, so the run's font is set
                    // again.
                    SetGlobalVar(first); // a field object measured its text in its own font
                } else {
                    if (a.Style.Has(afsIsInsertpoint)) {
                        // The alias characters replace the edit field markers only for measuring;
                        // the stored character is not changed.
                        if (c == RteEditFieldStart && RteEditFieldStartAlias != 0)
                            c = RteEditFieldStartAlias;
                        else if (c == RteEditFieldEnd && RteEditFieldEndAlias != 0)
                            c = RteEditFieldEndAlias;
                    }
                    const TRteFontCacheEntry& cache = FontCacheEntry();
                    a.Width = AtLeastOne(FontCharWidth(c));
                    a.Height = AtLeastOne(cache.LineHeight);
                    a.Base = AtLeastOne(cache.Base);
                }
                // The line height and base are the largest over all measured characters; negative
                // values count as 0.
                line->Height =
                    std::max<std::uint16_t>(line->Height, std::uint16_t(std::max<int>(a.Height, 0)));
                line->Base = std::max<std::uint16_t>(line->Base, std::uint16_t(std::max<int>(a.Base, 0)));
                if (dbcs) {
                    if (afterLead) {
                        a.Style.Include(afsDBCSTwo);
                        afterLead = false;
                        if (DBCSMode.Has(rtedb_CalcCharWidth) && j > 0) {
                            // The pair is measured as one string: the trail byte takes one unit.
                            const char32_t pair[2] = {line->Chars[std::size_t(j - 1)], c};
                            const int extent =
                                TextMeasure().TextWidth(*FCanvas, std::u32string_view(pair, 2));
                            // The pair is measured as one string. The lead gets the extent minus 1
                            // and the trail gets 1, so together they give the pair's width; for
                            // example, 20 gives 19 and 1.
                            line->Attrs[std::size_t(j - 1)].Width = std::int16_t(extent - 1);
                            a.Width = 1;
                        }
                    } else {
                        bool lead = false;
                        DBCSIsDBCSLeadByte(lead, c, a, FontCacheEntry().Charset);
                        if (lead) {
                            a.Style.Include(afsDBCSOne);
                            afterLead = true;
                        }
                    }
                }
            }
            i = end;
        }
        const TRteFontCacheEntry& font = FontCacheEntry();
        // Lines with text, lines of a multi-line paragraph, and the first paragraph's line are at
        // least as tall as the last run's font. A paragraph that is just one empty line takes its
        // height and base from the paragraph's attribute.
        if (line->Len > 0 || line->Prev || line->Next || par == FirstPar) {
            line->Height = std::max<std::uint16_t>(line->Height, std::uint16_t(std::max(font.LineHeight, 0)));
            line->Base = std::max<std::uint16_t>(line->Base, std::uint16_t(std::max(font.Base, 0)));
        } else {
            line->Height = std::uint16_t(std::max<int>(par->Attr.Height, 0));
            line->Base = std::uint16_t(std::max<int>(par->Attr.Base, 0));
        }
        LineHeight(par, line);
    }
    par->Props.Include(paprMustReformat);
}

// Sizes the object at one character. A missing object gets zero width and the current font's
// height and base. Otherwise the object's layout position and its part are recorded first. Fields
// are measured as text; other objects use their size in twips.
void TRteRTFTextPaint::MeasureObject(TParagraph* par, TLine* line, int index, TAttr& a) {
    const TTextHeader& h = *Header();
    TTextObj* e = TxtObjGet(a.ObjectNo);
    if (!e || !e->Obj) {
        // A missing object takes no room.
        a.Width = 0;
        a.Height = std::int16_t(FontCacheEntry().LineHeight);
        a.Base = std::int16_t(FontCacheEntry().Base);
        return;
    }
    e->LayoutPar = par;
    e->LayoutLine = line;
    e->LayoutIndex = std::uint32_t(index);
    e->Part = SpecialText != 0 ? TRteWorkOnOptions(SpecialText) : WorkOn;
    e->Used = true;
    if (auto* field = dynamic_cast<TRteObjectField*>(e->Obj)) {
        MeasureField(*field, a);
        par->Props.Include(paprHasFields);
        return;
    }
    // A nonzero size on the text element overrides the object's own size. At 96 pixels per inch,
    // 1440 twips give 96. Values are clamped to 0..32767, and the base equals the height, so the
    // object sits on the base line.
    const int widthTw = e->WidthTW != 0 ? e->WidthTW : e->Obj->WidthTW;
    const int heightTw = e->HeightTW != 0 ? e->HeightTW : e->Obj->HeightTW;
    a.Width = std::int16_t(std::clamp(MulDiv(widthTw, h.XPixelsPerInch, 1440), 0, 0x7FFF));
    a.Height = std::int16_t(std::clamp(MulDiv(heightTw, h.YPixelsPerInch, 1440), 0, 0x7FFF));
    a.Base = a.Height;
}

void TRteRTFTextPaint::MeasureField(TRteObjectField& field, TAttr& a) {
    // A field stands in the text as its text, in the character's font: as wide as the widest text
    // it may show (a page number as many nines as the page count has digits), unless the editor
    // gives its size.
    const TTextHeader& h = *Header();
    SetGlobalVar(a);
    // The font metrics are read before the field's font is set, so a field without its own height
    // falls back to the character's font.
    const int fontHeight = FontCacheEntry().LineHeight, fontBase = FontCacheEntry().Base;
    {
        TValueScope<bool> fieldStyle(MeasuringFieldObject, true);
        SetCanvasAttr(&a, nullptr);
    }
    const std::string text = field.GetFieldText(true);
    const int width = field.ContentsWidth();
    const int height = field.ContentsHeight();
    // A negative contents width means the width comes from measuring the field's text. Otherwise
    // the given twips are converted; for example, 720 at 96 pixels per inch gives 48.
    a.Width = std::int16_t(std::clamp(
        width >= 0 ? MulDiv(width, h.XPixelsPerInch, 1440)
                   : TextMeasure().TextWidth(*FCanvas, QString::fromStdString(text).toStdU32String()),
        0, 0x7FFF));
    if (height >= 0) {
        a.Height = std::int16_t(std::clamp(MulDiv(height, h.YPixelsPerInch, 1440), 0, 0x7FFF));
        // A given LastBase sets the base; without it, the base equals the height.
        a.Base = field.LastBase >= 0
                     ? std::int16_t(std::clamp(MulDiv(field.LastBase, h.YPixelsPerInch, 1440), 0, 0x7FFF))
                     : a.Height;
    } else {
        a.Height = AtLeastOne(fontHeight);
        a.Base = AtLeastOne(fontBase);
    }
    FCanvasFontEntry = -1;
}

// Runs only for paragraphs with fields. When a line is given, only that line is handled, because
// the loop's step becomes null. Each object's layout position is updated, fields are measured
// again, and the paragraph is then recalculated.
void TRteRTFTextPaint::ReInitializePar(TParagraph* par, TLine* line) {
    if (!par || !par->Props.Has(paprHasFields))
        return;
    for (TLine* l = line ? line : par->FirstLine; l; l = line ? nullptr : l->Next) {
        if (!l->HasAttrs())
            continue;
        for (int i = 0; i < l->Len; ++i) {
            TAttr& a = l->Attrs[std::size_t(i)];
            if (l->Chars[std::size_t(i)] != RteObjectChar || !a.Style.Has(afsIsObject))
                continue;
            if (TTextObj* e = TxtObjGet(a.ObjectNo)) {
                e->LayoutPar = par;
                e->LayoutLine = l;
                e->LayoutIndex = std::uint32_t(i);
                if (auto* field = dynamic_cast<TRteObjectField*>(e->Obj); field && FCanvas)
                    MeasureField(*field, a);
            }
        }
    }
    recalculate_par(par);
}

// ---- numbers ----------------------------------------------------------------------------------------

int TRteRTFTextPaint::GetNumberExtra(TParagraph* par, TLine* line) {
    if (!par || !line)
        return 0;
    // On the cursor's line with ShowEmptyNumber, an empty first line still gets room for its
    // number.
    const bool cursorLine = ShowEmptyNumber && par == CPPar && line == CPLine;
    return NumberExtra(par, !line->Prev, line->Len > 0, cursorLine);
}

// Returns the width reserved for the number, only on a first line that has characters or holds the
// cursor. The result is the larger of the style's indent and the width of the number text.
// Centered and right-aligned paragraphs get no indent.
int TRteRTFTextPaint::NumberExtra(TParagraph* par, bool firstLine, bool hasChars, bool cursorLine) {
    if ((par->NumberStyle == 0 && par->NumberLevel == 0) || PaintMode.Has(prIgnoreParagraphFormat))
        return 0;
    if (!firstLine || !(hasChars || cursorLine))
        return 0;
    // Only the low four bits form the level. A known number style wins; otherwise levels 1 to 9
    // use the outline styles.
    const int level = par->NumberLevel & 0x0F;
    TRteNumberStyleRec style;
    if (par->NumberStyle != 0 && NumberStyles->GetTree(par->NumberStyle))
        style = *NumberStyles->FindStyle(par->NumberStyle);
    else if (level >= 1 && level <= 9)
        style = OutlineStyles[std::size_t(level)];
    else
        style = *NumberStyles->FindStyle(par->NumberStyle);
    if (style.Style == rte_none)
        return 0;
    const int xres = Header()->XPixelsPerInch;
    int indent = 0;
    if (par->Align != paralCenter && par->Align != paralRight) {
        indent = MulDiv(style.Indent, xres, 1440);
        // A hanging first indent larger than the style's indent replaces it. For example, with
        // style indent 360, IndentFirst -720 and 96 pixels per inch, the indent is 48.
        if (par->IndentFirst < 0 && -par->IndentFirst > style.Indent)
            indent = MulDiv(-par->IndentFirst, xres, 1440);
    }
    TLine* first = par->FirstLine;
    // Without a canvas or first-line attributes, only the indent is returned and the text is not
    // measured.
    if (!first || !first->HasAttrs() || !FCanvas)
        return indent;
    std::string text;
    // A bullet is measured as its text before, the letter A, and its text after.
    if (style.Style == rte_bullet)
        text = std::string(style.TextB) + "A" + style.TextA;
    else if (LegalNumbering && level != 0)
        text = RteMakeLegalNumberText(par);
    else
        text = RteMakeNumberText(par->Number, TRteNumberStyle(style.Style));
    TAttr a = first->Attrs[0];
    {
        TValueScope<bool> number(MeasuringNumberText, true);
        SetCanvasAttr(&a, par);
    }
    const int width = TextMeasure().TextWidth(*FCanvas, QString::fromStdString(text).toStdU32String());
    return std::max(indent, width);
}

// ---- hidden text and double-byte characters ---------------------------------------------------------

void TRteRTFTextPaint::InitHiddenTextAttrStyle() {
    // Builds the mask of styles that take no room when measured. Showing invisible text clears the
    // mask entirely, and prShowHidden keeps hidden text visible.
    TWrtStyles mask;
    if (!ViewOptions.Has(rteShowInvisibleText)) {
        if (HideInsertpoints || InsertPointAttr->Hidden())
            mask.Include(afsIsInsertpoint);
        if (HideAutomatic || AutomaticTextAttr->Hidden())
            mask.Include(afsAutomatic);
        if (HyperlinkTextAttr->Hidden())
            mask.Include(afsHyperLink);
        if (ProtectedTextAttr->Hidden())
            mask.Include(afsProtected);
        if (BookmarkTextAttr->Hidden())
            mask.Include(afsBookmark);
        if (HiddenTextAttr->Hidden() && !PaintMode.Has(prShowHidden))
            mask.Include(afsHidden);
    }
    HiddenStyleMask = mask;
}

// The event decides whether a character is a lead byte. Without the event, the answer is always
// false.
void TRteRTFTextPaint::DBCSIsDBCSLeadByte(bool& isLead, char32_t ch, const TAttr& attr, int charset) {
    isLead = false;
    if (OnDBCSLeadByte) {
        OnDBCSLeadByte(Owner(), isLead, ch, attr, charset);
        return;
    }
    // Text is kept per code point: no character is the first half of a byte pair.
}

} // namespace kx
