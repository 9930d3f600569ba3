// The characters of a line: runs of characters in one look drawn with one call and their own
// advances, their colours (selection, own background, shading), the lines under them, the marks
// of tabs, spaces and paragraph ends, the paragraph number, in-line objects and the borders.
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteObjectBase.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/layout/RteRTFTextPaint.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QString>
#include <algorithm>
#include <numeric>

namespace kx {

namespace {

constexpr TColor RteGray = 0x808080;
// Longest run in characters: a longer stretch of one look is split into several runs.
constexpr int RteMaxRun = 200;
constexpr char32_t Pilcrow = 182;
constexpr char32_t SoftBreakMark = 195; // an arrow in "WingDings"
// The no-break space, shown with its own mark under rteShowHardSPC.
constexpr char32_t HardSpace = 0xA0;

// Whether two characters are drawn in one run: the same font, object, size, colours and styles.
bool SameLook(const TAttr& a, const TAttr& b, bool use256) {
    // The double-byte lead and trail flags are ignored, so the two halves of one character never
    // split a run. Background colour is compared only in 256-colour mode.
    TWrtStyles sa = a.Style, sb = b.Style;
    for (TOneWrtStyle s : {afsDBCSOne, afsDBCSTwo}) {
        sa.Exclude(s);
        sb.Exclude(s);
    }
    return a.Font == b.Font && a.ObjectNo == b.ObjectNo && a.Size == b.Size &&
           a.TextColorNo == b.TextColorNo && (!use256 || a.BKColorNo == b.BKColorNo) && sa == sb;
}

bool IsObjectChar(const TLine* line, int i) {
    // A character counts as an object only when it is the object character and also carries
    // afsIsObject.
    return line->Chars[std::size_t(i)] == RteObjectChar && line->Attrs[std::size_t(i)].Style.Has(afsIsObject);
}

QString ToQString(const std::u32string& s) {
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

} // namespace

// Precedence: selection on screen, then the character's own background, then a special background,
// then the line option's background. After those, a clear brush for transparent, picture or paper
// painting, and otherwise the control colour.
void TRteRTFTextPaint::SetRunColors(const TRtePaintLineOpt& opt, const TAttr& a, bool selected) {
    TCanvas& c = *FCanvas;
    if (selected && !opt.HeaderFooter && !HeaderFooterPainting && !OnPaper() &&
        !ViewOptions.Has(rteHideSelection)) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(HighLightColor);
        c.Font.SetColor(HighLightTextColor);
        c.Pen.SetColor(HighLightTextColor);
        return;
    }
    // In 256-colour mode any nonzero BKColorNo is an own background; otherwise TextColorNo above
    // 15 is.
    const bool ownBackground = Use256Colors ? a.BKColorNo != 0 : a.TextColorNo > 15;
    if (ownBackground && !PaintMode.Has(prAllTransparent))
        return; // SetCanvasAttr gave the character's own background
    if (CanvasAttrState.SpecialBackground)
        return;
    if (opt.Present.Has(rtepoBackgroundColor)) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(opt.BackgroundColor);
    } else if (PaintMode.Has(prTransparent) || (BackgroundBitmap && !BackgroundBitmap->Empty()) ||
               OnPaper() || PaintMode.Has(prWhiteIsTransparent)) {
        c.Brush.SetStyle(bsClear);
    } else {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(PaintMode.Has(prIgnoreDefaultBKColor) ? clWhite : Color());
    }
}

// Groups the line's characters into runs and paints each run with one call. Returns x after the
// last character. w always holds the advance of character i, and widthAt must be called in
// character order because spaceIndex is carried from call to call.
int TRteRTFTextPaint::PaintRuns(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    const int x0 = PaintMode.Has(prIgnoreLeftOffset) ? 0 : ScrollX;
    int x = x0 + Get_lX_from_Cp(par, line, 0);
    if (!line->HasAttrs())
        return x;
    const int len = line->Len;
    const bool justified = par->Align == paralBlock && line->JustifyWidth != 0;
    // On paper, or when tabs are shown, a tab is never in a run with other characters.
    const bool tabsApart = OnPaper() || ViewOptions.Has(rteShowTAB);
    int spaceIndex = 0;
    std::vector<int> advances;
    int i = 0;
    auto widthAt = [&](int k, int atX) { return WalkWidth(par, line, k, atX - x0, spaceIndex); };
    int w = len > 0 ? widthAt(0, x) : 0;
    while (i < len) {
        if (IsObjectChar(line, i)) {
            PaintObjectChar(opt, par, line, i, x);
            x += w;
            if (++i < len)
                w = widthAt(i, x);
            continue;
        }
        // Characters with both a zero walk width and a zero attribute width are skipped and never
        // start a run.
        if (w == 0 && line->Attrs[std::size_t(i)].Width == 0) {
            if (++i < len)
                w = widthAt(i, x);
            continue;
        }
        const int from = i;
        const int runX = x;
        // Selection is decided by the run's first character; the boundary test below keeps a run
        // from crossing SelStart or SelEnd.
        const bool selected = opt.PartSelected && i >= opt.SelStart && i < opt.SelEnd;
        advances.clear();
        for (;;) {
            advances.push_back(w);
            x += w;
            const char32_t prev = line->Chars[std::size_t(i)];
            if (++i >= len)
                break;
            const char32_t next = line->Chars[std::size_t(i)];
            const TAttr& a = line->Attrs[std::size_t(i)];
            w = widthAt(i, x);
            const bool boundary = opt.PartSelected && (i == opt.SelStart || i == opt.SelEnd);
            // In justified lines, runs break at spaces and control characters, so stretched gaps
            // keep their own advances. With a draw-text handler, runs break at every character
            // below 33, so the handler gets separate words.
            const bool end =
                !SameLook(line->Attrs[std::size_t(from)], a, Use256Colors) || boundary ||
                (justified && (next == U' ' || next < 32 || prev == U' ' || prev < 32)) ||
                i - from >= RteMaxRun || (tabsApart && (prev == RteTabChar || next == RteTabChar)) ||
                (OnDrawText && (next < 33 || prev < 33)) || IsObjectChar(line, i) || a.Width == 0;
            if (end)
                break;
        }
        PaintOneRun(opt, par, line, from, i, runX, advances, selected);
    }
    // The end mark goes after the paragraph's last line or after a line that ends in a line break.
    if (!line->Next || (len > 0 && line->Chars[std::size_t(len - 1)] == RteLineBreakChar))
        PaintEndMark(opt, par, line, x);
    return x;
}

void TRteRTFTextPaint::PaintOneRun(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int from, int to,
                                   int x, const std::vector<int>& advances, bool selected) {
    TCanvas& c = *FCanvas;
    TAttr a = line->Attrs[std::size_t(from)];
    SetCanvasAttr(&a, par);
    SetRunColors(opt, a, selected);
    const bool screenHeaderFooter = (opt.HeaderFooter || HeaderFooterPainting) && !OnPaper();
    if (screenHeaderFooter && !ViewOptions.Has(rteDontGrayHeaderFooterInLayout))
        c.Font.SetColor(RteGray);
    const int width = std::accumulate(advances.begin(), advances.end(), 0);
    const TRect cell{x, opt.TextArea.Top, x + width, opt.TextArea.Bottom};

    std::u32string text;
    text.reserve(std::size_t(to - from));
    for (int i = from; i < to; ++i) {
        char32_t ch = line->Chars[std::size_t(i)];
        const TAttr& ai = line->Attrs[std::size_t(i)];
        // Control characters are drawn as spaces, and insert-point field marks are drawn as their
        // alias characters.
        if (ch < 32)
            ch = U' ';
        else if (ai.Style.Has(afsIsInsertpoint) && ch == RteEditFieldStart)
            ch = RteEditFieldStartAlias;
        else if (ai.Style.Has(afsIsInsertpoint) && ch == RteEditFieldEnd)
            ch = RteEditFieldEndAlias;
        text.push_back(ch);
    }

    int y = opt.BaseY;
    // Only a character whose base is below the line's is shifted. With a base of 12, superscript
    // moves it up 4 and subscript moves it down 2.
    if (a.Base < line->Base) {
        if (CanvasAttrState.SuperScript)
            y -= a.Base / 3;
        else if (CanvasAttrState.SubScript)
            y += a.Base / 5;
    }

    // With a handler, the run's text and its underline rectangle go to the handler and nothing is
    // drawn.
    if (OnDrawText) {
        DrawTextEvent(wdtChar, cell, par, line, from, text);
        if (CanvasAttrState.Underline)
            DrawTextEvent(wdtUnderline, TRect{x, y, x + width, y + ScreenToTwip(1)}, par, line, from, {});
        return;
    }
    const bool ignoreText = OnPaper() && PrintOptions.Has(rteIgnoreText);
    auto drawText = [&](TCanvas& t) {
        if (ignoreText)
            return;
        if (SmallTextBlock > 0 && a.Height < SmallTextBlock) {
            // Text too small to read on a thumbnail shows as a block.
            const TColor saved = t.Brush.Color();
            t.Brush.SetStyle(bsSolid);
            t.Brush.SetColor(t.Font.Color());
            t.FillRect(TRect{x, y - a.Base / 2, x + width, y});
            t.Brush.SetColor(saved);
            return;
        }
        t.SetBkMode(TRANSPARENT);
        t.SetTextAlign(TA_LEFT | TA_BASELINE);
        t.SetTextCharacterExtra(0);
        const QString q = ToQString(text);
        TCharacterAttr* special = GetSpecialTextStyle(a);
        const bool hot = special && par == HotPar && special->HotStyleIsActive() && a.Style.Has(afsHotStyle);
        // The popup effect draws a copy in the effect colour one pixel down and right, then the
        // own colour one pixel up and left. Other effects draw four one-pixel offsets as an
        // outline. Both are followed by the normal text on top.
        if (hot && special->HotEffect() != rteeffNone) {
            const TColor own = t.Font.Color();
            const int px = ScreenToTwip(1);
            t.Font.SetColor(special->HotEffectColor());
            if (special->HotEffect() == rteeffPopup) {
                t.ExtTextOut(x + px, y + px, 0, nullptr, q, advances);
                t.Font.SetColor(own);
                t.ExtTextOut(x - px, y - px, 0, nullptr, q, advances);
            } else {
                for (const TPoint d : {TPoint{px, 0}, TPoint{-px, 0}, TPoint{0, px}, TPoint{0, -px}})
                    t.ExtTextOut(x + d.X, y + d.Y, 0, nullptr, q, advances);
            }
            t.Font.SetColor(own);
        }
        t.ExtTextOut(x, y, 0, nullptr, q, advances);
        t.SetTextAlign(TA_LEFT | TA_TOP);
    };

    const bool picture = BackgroundBitmap && !BackgroundBitmap->Empty();
    // An opaque brush fills the cell before the text. Paper and transparent painting draw only the
    // text. Otherwise the background picture goes under the text, through the buffer when double
    // buffering allows it.
    if (c.Brush.Style() != bsClear) {
        c.FillRect(cell);
        drawText(c);
    } else if (OnPaper() || PaintMode.Has(prTransparent)) {
        drawText(c);
    } else if (picture && ViewOptions.Has(rteUseDoubleBuffer) && !FFullScreenBuffer && !TwipsMode &&
               !cell.IsEmpty()) {
        // A transparent run over the background picture is composed in the shared bitmap and copied
        // in one piece, so that the picture never shows without its text. The bitmap's canvas is
        // shifted to the run's place: the picture's tiles and the text land where they do on the view.
        TBitmap& buffer = RteDoubleBuffer();
        // The shared buffer only ever grows, so one bitmap serves runs of every size.
        if (buffer.Width() < cell.Width() || buffer.Height() < cell.Height())
            buffer.SetSize(std::max(buffer.Width(), cell.Width()), std::max(buffer.Height(), cell.Height()));
        TCanvas& bc = buffer.Canvas();
        struct TOrigin {
            TCanvas& C;
            ~TOrigin() { C.SetWindowOrgEx(0, 0); }
        } origin{bc};
        bc.SelectClipRgn(nullptr);
        // With the window origin at the cell's corner, the cell's coordinates map to pixel 0,0 of
        // the bitmap. The TOrigin guard resets the origin if drawing throws.
        bc.SetWindowOrgEx(cell.Left, cell.Top);
        bc.Font.Assign(c.Font);
        DrawBackgr(bc, cell, 0, 0, par, line);
        drawText(bc);
        // The origin is reset before copying because CopyRect takes the bitmap area as 0,0 to the
        // cell size.
        bc.SetWindowOrgEx(0, 0);
        c.CopyRect(cell, bc, TRect{0, 0, cell.Width(), cell.Height()});
    } else {
        DrawBackgr(c, cell, 0, 0, par, line); // the background picture under a transparent run
        drawText(c);
    }

    const int px = ScreenToTwip(1);
    // Tabs, spaces and hard spaces made visible on screen.
    if (!OnPaper() && !opt.HeaderFooter) {
        int cx = x;
        for (int i = from; i < to; ++i) {
            const int w = advances[std::size_t(i - from)];
            const char32_t ch = line->Chars[std::size_t(i)];
            const int mid = y - a.Base / 2;
            // The tab mark is drawn only in a cell wider than four pixels: a line across the
            // middle and two short bars near the end that form an arrowhead.
            if (ch == RteTabChar && ViewOptions.Has(rteShowTAB) && w > 4 * px) {
                const TColor colour = c.Font.Color();
                FillRect(TRect{cx + px, mid, cx + w - px, mid + px}, colour);
                FillRect(TRect{cx + w - 3 * px, mid - 2 * px, cx + w - 2 * px, mid + 3 * px}, colour);
                FillRect(TRect{cx + w - 4 * px, mid - px, cx + w - 3 * px, mid + 2 * px}, colour);
            } else if ((ch == U' ' && ViewOptions.Has(rteShowSPC)) ||
                       (ch == HardSpace && ViewOptions.Has(rteShowHardSPC))) {
                FillRect(TRect{cx + w / 2, mid, cx + w / 2 + px, mid + px}, c.Font.Color());
            }
            cx += w;
        }
    }

    // Misspelled words get a red zig-zag line along the base line.
    if (CanvasAttrState.MisSpelled && !OnPaper() && !opt.HeaderFooter) {
        c.Pen.SetStyle(psSolid);
        c.Pen.SetWidth(px);
        c.Pen.SetColor(rteMisspelledTextColor);
        std::vector<TPoint> zigzag;
        const int step = ScreenToTwip(3);
        bool up = false;
        // Points go every 3 screen pixels, alternating between just below the baseline and one
        // step below it. A 9-pixel run gives four points.
        for (int zx = x; zx <= x + width; zx += step, up = !up)
            zigzag.push_back(TPoint{zx, up ? y + px : y + step});
        if (zigzag.size() > 1)
            c.Polyline(zigzag);
    }

    if (CanvasAttrState.Underline || CanvasAttrState.HotUnderline) {
        const TTextHeader& h = *Header();
        int pw;
        // On paper the line is 15 twips in device pixels, so 600 dpi gives 6. On screen it is one
        // pixel under rteDrawFineUnderlines, otherwise a tenth of the font pixel size (a twentieth
        // for double) with a one-pixel floor: a 20-pixel font gives 2.
        if (OnPaper())
            pw = std::max(MulDiv(15, std::max(h.YPixelsPerInch, 1), 1440), 1);
        else if (ViewOptions.Has(rteDrawFineUnderlines))
            pw = px;
        else
            pw = std::max(px, CanvasAttrState.FontPixelSize / (CanvasAttrState.DoubleUnderline ? 20 : 10));
        int uy = y + (OnPaper() ? 2 * pw : 2 * px);
        // The line is kept inside the text area.
        uy = std::min(uy, opt.TextArea.Bottom - pw);
        // The line is raised by its width on a last line with a bottom border and no space after,
        // so it stays off the border.
        if (!line->Next && par->Border.Kind.Has(BLBottom) && par->SpaceAfter == 0)
            uy -= pw;
        TColor colour = selected && !OnPaper() ? HighLightTextColor : CanvasAttrState.UnderlineColor;
        if (screenHeaderFooter)
            colour = RteGray;
        // Hyperlinks are underlined with a dotted pen; other text gets a filled bar.
        const bool dotted = a.Style.Has(afsHyperLink);
        auto underline = [&](int top) {
            if (dotted) {
                c.Pen.SetStyle(psDot);
                c.Pen.SetWidth(pw);
                c.Pen.SetColor(colour);
                c.MoveTo(x, top);
                c.LineTo(x + width, top);
                c.Pen.SetStyle(psSolid);
            } else {
                FillRect(TRect{x, top, x + width, top + pw}, colour);
            }
        };
        underline(uy);
        if (CanvasAttrState.DoubleUnderline)
            underline(uy - 2 * pw);
    }
}

// Draws the pilcrow or the soft-break arrow after the line's text, on screen only. Header and
// footer lines, table paragraphs and merge-command paragraphs never get a mark. The mark uses the
// attributes of the line's last character.
void TRteRTFTextPaint::PaintEndMark(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int x) {
    if (OnPaper() || opt.HeaderFooter || par->Props.Has(paprIsTable) ||
        par->Props.Has(paprIsMergeCommandStart) || par->Props.Has(paprIsMergeCommandEnd))
        return;
    const bool parEnd = !line->Next && ViewOptions.Has(rteShowCR);
    const bool softBreak = line->Len > 0 && line->Chars[std::size_t(line->Len - 1)] == RteLineBreakChar &&
                           ViewOptions.Has(rteShowNL);
    if (!parEnd && !softBreak)
        return;
    TAttr a = line->Len > 0 && line->HasAttrs() ? line->Attrs[std::size_t(line->Len - 1)] : par->Attr;
    SetCanvasAttr(&a, par);
    TCanvas& c = *FCanvas;
    if (softBreak) {
        c.Font.SetName("WingDings");
        // The arrow is drawn at three quarters of the character's font height.
        c.Font.SetHeight(c.Font.Height() * 3 / 4);
    } else {
        c.Font.SetName("Arial");
    }
    FCanvasFontEntry = -1;
    c.SetBkMode(TRANSPARENT);
    c.SetTextAlign(TA_LEFT | TA_BASELINE);
    const char32_t mark = softBreak ? SoftBreakMark : Pilcrow;
    c.TextOut(x, opt.BaseY, QString::fromUcs4(&mark, 1));
    c.SetTextAlign(TA_LEFT | TA_TOP);
}

void TRteRTFTextPaint::PaintNumberText(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    const std::string number = GetNumberText(par);
    std::u32string text = QString::fromStdString(number).toStdU32String();
    // The number text is cut to 40 characters.
    if (text.size() > 40)
        text.resize(40);
    opt.NumberText = text;
    opt.Present.Include(rtepoNumberText);
    const int x0 = PaintMode.Has(prIgnoreLeftOffset) ? 0 : ScrollX;
    const int textStart = x0 + Get_lX_from_Cp(par, line, 0);
    const int extra = GetNumberExtra(par, line);
    const TRect box{textStart - extra, opt.TextArea.Top, textStart, opt.TextArea.Bottom};
    // The strip from the text area's left edge to the number box is filled even when there is no
    // number text.
    FillWithBackground(TRect{opt.TextArea.Left, box.Top, box.Left, box.Bottom}, opt, par, line);
    if (text.empty())
        return;
    TAttr a = line->Len > 0 && line->HasAttrs() ? line->Attrs[0] : par->Attr;
    {
        // MeasuringNumberText is true only for this SetCanvasAttr call; the scope restores its
        // previous value.
        TValueScope<bool> numberMode(MeasuringNumberText, true);
        SetCanvasAttr(&a, par);
    }
    TCanvas& c = *FCanvas;
    // The bullet font is used only when its slot is in range and has a name in the header.
    if (CurrentNumberStyle && CurrentNumberStyle->Style == rte_bullet &&
        CurrentNumberStyle->Font < RteFontSlots && !Header()->FontNames[CurrentNumberStyle->Font].empty()) {
        opt.BulletFont = CurrentNumberStyle->Font;
        c.Font.SetName(Header()->FontNames[std::size_t(opt.BulletFont)]);
        FCanvasFontEntry = -1;
    }
    if ((opt.HeaderFooter || HeaderFooterPainting) && !OnPaper() &&
        !ViewOptions.Has(rteDontGrayHeaderFooterInLayout))
        c.Font.SetColor(0x808080);
    if (OnDrawText) {
        DrawTextEvent(wdtChar, box, par, line, 0, text);
        return;
    }
    c.SetBkMode(TRANSPARENT);
    c.SetTextAlign(TA_LEFT | TA_BASELINE);
    c.TextOut(box.Left, opt.BaseY, ToQString(text));
    c.SetTextAlign(TA_LEFT | TA_TOP);
}

// Draws window-control objects, which PaintObjectChar skips, at their places in the line. The walk
// width is taken for every character so that spaceIndex stays in step, as it does in PaintRuns.
void TRteRTFTextPaint::PaintWindowObjects(TRtePaintLineOpt& /*opt*/, TParagraph* par, TLine* line) {
    if (!line->HasAttrs())
        return;
    const int x0 = PaintMode.Has(prIgnoreLeftOffset) ? 0 : ScrollX;
    const int viewTop = TwipsMode ? ScreenToTwip(ViewTop) : ViewTop;
    int x = x0 + Get_lX_from_Cp(par, line, 0);
    int spaceIndex = 0;
    for (int i = 0; i < line->Len; ++i) {
        const int w = WalkWidth(par, line, i, x - x0, spaceIndex);
        if (IsObjectChar(line, i)) {
            TTextObj* e = TxtObjGet(line->Attrs[std::size_t(i)].ObjectNo);
            if (e && e->Obj && e->Obj->WindowControlObject) {
                const TAttr& a = line->Attrs[std::size_t(i)];
                // The object's top is the line's base line less the character's base, in view
                // coordinates.
                const int top = viewTop + line->Y - ScrollY + line->Base - a.Base;
                StretchDraw(TRect{x, top, x + a.Width, top + a.Height}, TRect{0, 0, a.Width, a.Height},
                            a.Width, a.Height, e);
            }
        }
        x += w;
    }
}

void TRteRTFTextPaint::PaintObjectChar(TRtePaintLineOpt& opt, TParagraph* par, TLine* line, int index,
                                       int x) {
    const TAttr& a = line->Attrs[std::size_t(index)];
    TTextObj* e = TxtObjGet(a.ObjectNo);
    if (!e || a.Width <= 0)
        return;
    if (e->Obj && e->Obj->WindowControlObject)
        return; // drawn with the window controls
    if (auto* field = dynamic_cast<TRteObjectField*>(e->Obj)) {
        PaintField(opt, *field, par, a, x);
        return;
    }
    const int top = opt.BaseY - a.Base;
    StretchDraw(TRect{x, top, x + a.Width, top + a.Height}, TRect{0, 0, a.Width, a.Height}, a.Width, a.Height,
                e);
}

void TRteRTFTextPaint::PaintField(TRtePaintLineOpt& opt, TRteObjectField& field, TParagraph* par, TAttr a,
                                  int x) {
    // The field's text in its box, in the character's font: cut to the box and ended with "..."
    // when it is wider. A tag field has its own colours and marks.
    if (OnPaper() && PrintOptions.Has(rteIgnoreText))
        return;
    TCanvas& c = *FCanvas;
    TValueScope<bool> fieldStyle(MeasuringFieldObject, true);
    SetCanvasAttr(&a, par);
    SetRunColors(opt, a, false);
    const TRect box{x, opt.BaseY - a.Base, x + a.Width, opt.BaseY - a.Base + a.Height};
    auto* tag = dynamic_cast<TRteTagField*>(&field);
    // Fields that are not tag fields get an empty option set, so none of the tag marks below apply
    // to them.
    const auto boxOpt = tag ? tag->GetBoxOpt() : TRteTagField::TRteObjectFieldFrameOpt{};
    if (tag && boxOpt.testFlag(TRteTagField::rtefoBackColor)) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(tag->BackColor);
    }
    if (c.Brush.Style() != bsClear)
        c.FillRect(box);
    QString text = QString::fromStdString(field.GetFieldText(false));
    // The text is chopped one character at a time until it fits with "..." added. When nothing
    // fits, only "..." remains.
    if (TextMeasure().TextWidth(c, text.toStdU32String()) > box.Width()) {
        while (!text.isEmpty() && TextMeasure().TextWidth(c, (text + "...").toStdU32String()) > box.Width())
            text.chop(1);
        text += "...";
    }
    c.SetBkMode(TRANSPARENT);
    c.SetTextAlign(TA_LEFT | TA_BASELINE);
    c.ExtTextOut(x, opt.BaseY, ETO_CLIPPED, &box, text);
    c.SetTextAlign(TA_LEFT | TA_TOP);
    if (!tag)
        return;
    const TColor frame = boxOpt.testFlag(TRteTagField::rtefoFrameColor) ? tag->FrameColor : c.Font.Color();
    const int px = ScreenToTwip(1);
    if (boxOpt.testFlag(TRteTagField::rtefoBox)) {
        c.Brush.SetStyle(bsSolid);
        c.Brush.SetColor(frame);
        c.FrameRect(box);
    }
    // Start and end marks: filled triangles at the two ends.
    const int mark = 4 * px, mid = (box.Top + box.Bottom) / 2;
    c.Pen.SetColor(frame);
    c.Brush.SetStyle(bsSolid);
    c.Brush.SetColor(frame);
    if (boxOpt.testFlag(TRteTagField::rtefoCornersLeft)) {
        const TPoint left[3] = {{box.Left, box.Top}, {box.Left + mark, mid}, {box.Left, box.Bottom - px}};
        c.Polygon(left);
    }
    if (boxOpt.testFlag(TRteTagField::rtefoCornersRight)) {
        const TPoint right[3] = {
            {box.Right - px, box.Top}, {box.Right - px - mark, mid}, {box.Right - px, box.Bottom - px}};
        c.Polygon(right);
    }
}

void TRteRTFTextPaint::PaintBorders(TRtePaintLineOpt& opt, TParagraph* par, TLine* line) {
    const bool cell = par->Props.Has(paprIsTable);
    const bool bordered = par->Border.Kind.Has(BlEnabled);
    // Table cells without a border of their own get a one-pixel gridline box in the button-shadow
    // colour on screen.
    const bool grid = cell && !bordered && ViewOptions.Has(rteShowGridlines) && !OnPaper();
    if (!bordered && !grid)
        return;
    TCanvas& c = *FCanvas;
    const TBorderTypes k = grid ? TBorderTypes{BLBox} : par->Border.Kind;
    const bool box = k.Has(BLBox);
    auto sameBorder = [par](const TParagraph* other) {
        return other && other->Border.Kind == par->Border.Kind && !other->Props.Has(paprIsTable);
    };
    const bool first = line == par->FirstLine;
    const bool last = !line->Next;
    // Top and bottom edges appear only on the paragraph's first and last lines. Outside tables,
    // they are left out where the neighbouring paragraph has the same border, so a group of such
    // paragraphs shares one box.
    const bool top = first && (box || k.Has(BlTop)) && (cell || !sameBorder(par->Prev));
    const bool bottom = last && (box || k.Has(BLBottom)) && (cell || !sameBorder(par->Next));
    const bool left = box || k.Has(BlLeft);
    const bool right = box || k.Has(BlRight);

    const TTextHeader& h = *Header();
    // Border width in twips becomes pixels with a floor of one screen pixel; twips mode adds one
    // more pixel.
    int width = std::max(MulDiv(par->Border.Width, std::max(h.XPixelsPerInch, 1), 1440), ScreenToTwip(1));
    if (TwipsMode)
        width += ScreenToTwip(1);
    if (grid)
        width = ScreenToTwip(1);
    auto sideColour = [&](int side) -> TColor {
        if (grid)
            return clBtnShadow;
        if ((opt.HeaderFooter || HeaderFooterPainting) && !OnPaper())
            return RteGray;
        int index;
        // Sides are numbered 0 left, 1 top, 2 right, 3 bottom. In 256-colour mode each side has
        // its own byte. Otherwise ColorLeft holds left in its low nibble and right in its high
        // nibble, and ColorTop holds top and bottom the same way: 0x52 gives left 2 and right 5.
        if (Use256Colors) {
            const std::uint8_t bytes[4] = {par->Border.ColorLeft, par->Border.ColorTop,
                                           par->Border.ColorRight, par->Border.ColorBottom};
            index = bytes[side];
        } else {
            const std::uint8_t b = side == 0 || side == 2 ? par->Border.ColorLeft : par->Border.ColorTop;
            index = side < 2 ? (b & 0x0F) : (b >> 4);
        }
        const TRteColorEntry& e = h.ColorTable[std::size_t(index)];
        const TColor colour = RGB(e.Red, e.Green, e.Blue);
        // Colour entry 0 when it is black is drawn on screen in the window text colour.
        return index == 0 && colour == clBlack && !OnPaper() ? rteClWindowText : colour;
    };

    // In table cells the border spans the whole line area, not only the text area.
    const int l = cell ? opt.Area(rtepoLeftInLine).Left : opt.TextArea.Left;
    const int r = cell ? opt.Area(rtepoRightInLine).Right : opt.TextArea.Right;
    const int t = opt.TextArea.Top;
    const int b = opt.TextArea.Bottom;
    auto side = [&](TRteDrawTextEventMode mode, TRect rect, int colourSide) {
        if (OnDrawText) {
            DrawTextEvent(mode, rect, par, line, 0, {});
            return;
        }
        const TColor colour = sideColour(colourSide);
        if (k.Has(BLDot)) {
            c.Pen.SetStyle(psDot);
            c.Pen.SetWidth(ScreenToTwip(1));
            c.Pen.SetColor(colour);
            const bool horizontal = rect.Width() > rect.Height();
            c.MoveTo(rect.Left, rect.Top);
            c.LineTo(horizontal ? rect.Right : rect.Left, horizontal ? rect.Top : rect.Bottom);
            c.Pen.SetStyle(psSolid);
        } else {
            FillRect(rect, colour);
        }
    };
    // The second line of a double border sits two widths inside the first.
    const int gap = 2 * width;
    if (top) {
        side(wdtHLine, TRect{l, t, r, t + width}, 1);
        if (k.Has(BLDouble))
            side(wdtHLine, TRect{l, t + gap, r, t + gap + width}, 1);
    }
    if (bottom) {
        side(wdtHBLine, TRect{l, b - width, r, b}, 3);
        if (k.Has(BLDouble))
            side(wdtHBLine, TRect{l, b - width - gap, r, b - gap}, 3);
    }
    if (left) {
        side(wdtVLine, TRect{l, t, l + width, b}, 0);
        if (k.Has(BLDouble))
            side(wdtVLine, TRect{l + gap, t, l + gap + width, b}, 0);
    }
    if (right) {
        side(wdtVRLine, TRect{r - width, t, r, b}, 2);
        if (k.Has(BLDouble))
            side(wdtVRLine, TRect{r - width - gap, t, r - gap, b}, 2);
    }
    if (k.Has(BlTabLines) && !grid) {
        const int x0 = PaintMode.Has(prIgnoreLeftOffset) ? 0 : ScrollX;
        const int origin = x0 + ParBorderLeft(par, false);
        for (int i = 0; i < RteTabSlots; ++i)
            if ((par->Tabs & TabBit(i)) != 0 && h.TabPos[std::size_t(i)] != 0) {
                const int tx = origin + h.TabPixels[std::size_t(i)];
                side(wdtVLine, TRect{tx, t, tx + width, b}, 0);
            }
    }
}

// Passes the handler the canvas font as it stands, so callers call SetCanvasAttr first. For wdtPar
// the colour is replaced by the paragraph's shaded colour, or the control colour when it has no
// shading.
void TRteRTFTextPaint::DrawTextEvent(TRteDrawTextEventMode mode, const TRect& r, TParagraph* par, TLine* line,
                                     int pos, std::u32string text) {
    if (!OnDrawText)
        return;
    TCanvas& c = *FCanvas;
    TRteDrawTextEventPar p;
    p.Mode = mode;
    p.Rect = r;
    p.Text = std::move(text);
    p.FontName = c.Font.Name();
    p.FontHeight = c.Font.Height();
    p.Color = c.Font.Color();
    p.Charset = c.Font.Charset();
    const TFontStyles fs = c.Font.Style();
    p.Style =
        ((fs & fsItalic) ? rtedtItalic : 0) | ((fs & fsBold) ? rtedtBold : 0) |
        (CanvasAttrState.Underline ? rtedtUnderline : 0) | (CanvasAttrState.SubScript ? rtedtSubscript : 0) |
        (CanvasAttrState.SuperScript ? rtedtSuperscript : 0) | ((fs & fsStrikeOut) ? rtedtStrikeOut : 0);
    p.Par = par;
    p.Line = line;
    p.Pos = pos;
    if (par) {
        p.Align = par->Align;
        p.Border = par->Border.Kind;
        if (mode == wdtPar)
            p.Color = par->Shading != 0 ? ShadedColor(par->Color, par->Shading) : Color();
    }
    if (line && line->HasAttrs() && pos >= 0 && pos < line->Len)
        p.ObjectNo = line->Attrs[std::size_t(pos)].ObjectNo;
    OnDrawText(this, p);
}

std::string TRteRTFTextPaint::_InternReadBookmark(const TRteDrawTextEventPar& par) const {
    // ObjectNo indexes the bookmark labels; a missing list or an index out of range gives an empty
    // string.
    if (!BookmarkLabels || par.ObjectNo < 0 || par.ObjectNo >= BookmarkLabels->Count())
        return {};
    return BookmarkLabels->Get(par.ObjectNo);
}

// Collects hidden characters from Pos onward, across lines, and skips visible hyperlink
// characters. It stops at the first character that is neither hidden nor a hyperlink, or at a line
// without attributes.
std::u32string TRteRTFTextPaint::_InternReadHyperlinkURL(const TRteDrawTextEventPar& par) const {
    std::u32string url;
    TLine* line = par.Line;
    int i = par.Pos;
    while (line && line->HasAttrs()) {
        for (; i < line->Len; ++i) {
            const TWrtStyles s = line->Attrs[std::size_t(i)].Style;
            if (s.Has(afsHidden))
                url.push_back(line->Chars[std::size_t(i)]);
            else if (!s.Has(afsHyperLink))
                return url;
        }
        line = line->Next;
        i = 0;
    }
    return url;
}

} // namespace kx
