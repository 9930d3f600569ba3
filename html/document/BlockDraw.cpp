// Drawing of block boxes: the page-break rules of printed pages, the background colour and tiled
// image, the border, the content in stacking order, list markers, and the body.
#include "html/document/Block.h"

#include "html/document/BackgroundTiles.h"
#include "html/document/IndentManager.h"
#include "html/document/SectionList.h"
#include "html/document/TableBlock.h"
#include "html/styles/HtTextMeasure.h"
#include "html/styles/HtmlDrawing.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"

#include <QString>
#include <algorithm>

namespace kx {

// Decides, only while printing, where the page must end because of this block and whether the
// block is drawn on this page; Bottom is never raised above the given bottom. aRect is in page
// coordinates and YDraw in document coordinates, so YOff (v) converts between them. Only the first
// rule that applies is checked: break-before, then keep-intact, then break-after, then tables.
TPageRule TBlock::PageRule(const TRect& aRect, int bottom) const {
    const TSectionList* root = ParentSectionList;
    if (!root || !root->Printing || Positioning == posAbsolute)
        return {bottom, true};
    const int v = root->YOff;
    const int h = aRect.Bottom - aRect.Top;
    const int y = YDraw;
    const int top = y + MargArray[MI(MarginTop)];
    // Break-before ends the page at the block's top margin edge when that edge lies below the page
    // top, and skips the block. Example: v=1000, aRect.Top=0 and top=1200 give a page end of 1200.
    if (BreakBefore && !root->FirstPageItem) {
        if (aRect.Top + v < top)
            return {std::min(bottom, top), false};
    } else if (KeepIntact) {
        // Keep-intact moves the block only when it starts below the page top, runs past the
        // bottom, and would fit on a fresh page. Example: h=1000, DrawHeight=600 and a top margin
        // of 20 give 1000 > 580, so the page ends above it.
        if (aRect.Top < y - v && y + DrawHeight > bottom && h > DrawHeight - MargArray[MI(MarginTop)])
            return {std::min(bottom, top), false};
    } else if (BreakAfter) {
        // Break-after ends the page just below the block when the block ends inside this page; the
        // block itself is still drawn.
        const int end = y + SectionHeight;
        if (aRect.Top + v < end && end < bottom)
            return {end, true};
    } else if (dynamic_cast<const TTableBlock*>(this)) {
        // A table that starts low on the page and fits on the next one moves there.
        if (aRect.Top + 2 * h / 3 < y - v && y + DrawHeight > bottom && DrawHeight < h)
            return {std::min(bottom, y), false};
    }
    return {bottom, true};
}

// Each step can only lower the page end: first this block's own rule, then its cell's. The cell is
// asked only when the block is drawn on this page, is visible and has a cell.
int TBlock::PageEndAbove(const TRect& aRect, int bottom) {
    if (DisplayNone)
        return bottom;
    const TPageRule rule = PageRule(aRect, bottom);
    if (!rule.Drawn || BlockVisibility == viHidden || !MyCell)
        return rule.Bottom;
    return MyCell->PageEndAbove(aRect, rule.Bottom);
}

// The result is always the flow bottom (YDraw + SectionHeight), even when nothing is drawn, so the
// caller continues below this block.
int TBlock::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) {
    if (DisplayNone)
        return 0;
    const int y = YDraw;
    const int result = y + SectionHeight;
    TSectionList* root = ParentSectionList;
    if (root && root->Printing) {
        const TPageRule rule = PageRule(aRect, root->RulesBottom());
        // The page bottom keeps the smallest end that any block asks for.
        root->PageBottom = std::min(root->PageBottom, rule.Bottom);
        if (!rule.Drawn)
            return result;
    }
    if (BlockVisibility == viHidden)
        return result;
    // Relative blocks are offset from their flow position, and absolute ones from the reference
    // point they are given.
    if (Positioning == posRelative)
        DrawBlock(canvas, aRect, iMgr, x + LeftP, y + TopP, xRef, yRef);
    else if (Positioning == posAbsolute)
        DrawBlock(canvas, aRect, iMgr, xRef + LeftP, yRef + TopP, xRef, yRef);
    else
        DrawBlock(canvas, aRect, iMgr, x, y, xRef, yRef);
    return result;
}

// Sizes the tiled background to the padding box: its width is the padding plus NewWidth, and its
// height is measured from ContentTop. The parameter is unused.
void TBlock::PrepareBackground(const TRect& /*paddingBox*/) {
    const TMarginArray& m = MargArray;
    const int w = m[MI(PaddingLeft)] + NewWidth + m[MI(PaddingRight)];
    // A float's height reaches to DrawBot, which covers content that overhangs its flow bottom.
    // Other blocks use ClientContentBot.
    const int h = (FloatLR != ANone ? DrawBot : ClientContentBot) + m[MI(PaddingTop)] + m[MI(PaddingBottom)] -
                  ContentTop;
    PrepareBackgroundTiles(BGImage, NeedDoImageStuff, w, h, BGPos, TiledImage, TiledMask, NoMask);
}

// Expects a non-null ParentSectionList; DrawBlock calls it only in that case. It fills the band
// between paddingLeft and paddingRight, then lays image rows over it, starting tileRow rows into
// the tiled image.
void TBlock::PaintBackground(TCanvas& canvas, const TRect& band, int tileRow, int paddingLeft,
                             int paddingRight) {
    TSectionList* root = ParentSectionList;
    const TColor bg = MargArray[MI(BackgroundColor)];
    // When printing, the colour is painted only if PrintTableBackground is set. The brush is
    // restored afterwards so later drawing keeps its own.
    if (bg != clNone && (!root->Printing || root->PrintTableBackground)) {
        const TBrush saved = canvas.Brush;
        canvas.Brush.SetStyle(bsSolid);
        canvas.Brush.SetColor(bg | PaletteRelative);
        canvas.FillRect(TRect{paddingLeft, band.Top, paddingRight, band.Bottom});
        canvas.Brush = saved;
    }
    // The image is drawn only once its tiles have been prepared, when it is not the default
    // bitmap, and when images are shown.
    if (BGImage && TiledImage && !NeedDoImageStuff && BGImage->Image != &DefBitMap() && root->ShowImages) {
        const QImage tiles = TileBand(*TiledImage, TiledMask.get(), NoMask, tileRow, band.Bottom - band.Top);
        if (!tiles.isNull())
            canvas.DrawImage(
                TRect{paddingLeft, band.Top, paddingLeft + tiles.width(), band.Top + tiles.height()}, tiles,
                tiles.rect(), SRCCOPY);
    }
}

// Computes the border box in page coordinates and stores it in MyRect, which GetURL tests points
// against. It paints the background and border only where the box meets aRect, then draws the
// content in stacking order.
void TBlock::DrawBlock(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int y, int xRef,
                       int yRef) {
    TSectionList* root = ParentSectionList;
    const int v = root ? root->YOff : 0;
    const TMarginArray& m = MargArray;
    // For a float, x is the flow position and Indent places the content, so subtracting the left
    // margin, padding and border gives the margin edge. Example: x=0, Indent=50 and 10+5+1 give
    // 34.
    const int marginLeft =
        FloatLR != ANone ? x + Indent - (m[MI(MarginLeft)] + m[MI(PaddingLeft)] + m[MI(BorderLeftWidth)]) : x;
    TRect border;
    border.Left = marginLeft + m[MI(MarginLeft)];
    border.Right = border.Left + m[MI(BorderLeftWidth)] + m[MI(PaddingLeft)] + NewWidth +
                   m[MI(PaddingRight)] + m[MI(BorderRightWidth)];
    // ClearAddon pushes the box below the floats it clears.
    border.Top = ClearAddon + y + m[MI(MarginTop)] - v;
    // This is the bottom margin edge. Relative blocks add their offset, and floats end at DrawBot
    // plus their bottom margin.
    const int bottom = Positioning == posRelative ? ContentBot - v + TopP
                       : FloatLR != ANone         ? DrawBot + m[MI(MarginBottom)] - v
                                                  : ContentBot - v;
    border.Bottom = bottom - m[MI(MarginBottom)];
    const TRect padding{border.Left + m[MI(BorderLeftWidth)], border.Top + m[MI(BorderTopWidth)],
                        border.Right - m[MI(BorderRightWidth)], border.Bottom - m[MI(BorderBottomWidth)]};
    MyRect = border;

    if (root && aRect.Bottom >= border.Top && border.Bottom >= aRect.Top) {
        try {
            // The band starts 2 pixels above the visible top, clipped to the padding box. tileRow
            // keeps the image aligned to the box. Example: padding.Top=100 and aRect.Top=300 give
            // bandTop=298 and tileRow=198.
            const int bandTop = std::max(padding.Top, aRect.Top - 2);
            const int bandHeight = std::min(padding.Bottom - bandTop, aRect.Bottom - bandTop);
            const int tileRow = std::max(0, aRect.Top - 2 - padding.Top);
            PrepareBackground(padding);
            if (bandHeight > 0)
                PaintBackground(canvas, TRect{padding.Left, bandTop, padding.Right, bandTop + bandHeight},
                                tileRow, padding.Left, padding.Right);
            DrawBlockBorder(canvas, border, padding);
        } catch (...) {
            // A background or border that cannot be painted leaves the box without it.
        }
    }

    // Children of a relative block measure from its content-box corner, and children of an
    // absolute block from its padding-box corner. Static blocks pass on the reference point they
    // were given.
    int xRefIn = xRef, yRefIn = yRef;
    if (Positioning == posRelative) {
        xRefIn = marginLeft + m[MI(MarginLeft)] + m[MI(BorderLeftWidth)] + m[MI(PaddingLeft)];
        yRefIn = y + m[MI(MarginTop)] + m[MI(BorderTopWidth)] + m[MI(PaddingTop)];
    } else if (Positioning == posAbsolute) {
        xRefIn = marginLeft + m[MI(MarginLeft)] + m[MI(BorderLeftWidth)];
        yRefIn = y + m[MI(MarginTop)] + m[MI(BorderTopWidth)];
    }
    // The content is drawn with this block as the indent manager's owner; the previous owner is
    // restored afterwards.
    const void* savedID = iMgr.CurrentID;
    iMgr.CurrentID = this;
    DrawTheList(canvas, aRect, NewWidth, x + Indent, xRefIn, yRefIn);
    iMgr.CurrentID = savedID;
}

void TBlock::DrawBlockBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect) {
    if (BlockBorderStyle == bssNone)
        return;
    // DrawBorder is told whether the output is printed.
    DrawBorder(canvas, oRect, iRect, MargArray, MargArray[MI(BackgroundColor)],
               ParentSectionList && ParentSectionList->Printing);
}

// A cell without an indent manager has never been laid out, so there is nothing to draw. On screen
// every section is drawn in DrawList order, which puts negative z-indexes first.
void TBlock::DrawTheList(TCanvas& canvas, const TRect& aRect, int /*clipWidth*/, int x, int xRef, int yRef) {
    if (!MyCell->IMgr)
        return; // never laid out
    IndentManager& cellIMgr = *MyCell->IMgr;
    TSectionList* root = ParentSectionList;
    if (!root || !root->Printing) {
        for (TSectionBase* s : DrawList)
            s->Draw1(canvas, aRect, cellIMgr, x, xRef, yRef);
        return;
    }
    // A page of a long document: the sections that cannot reach it would do nothing.
    IndexedDrawList().ForEach(
        static_cast<int>(DrawList.size()), aRect.Top + root->YOff, aRect.Bottom + root->YOff,
        [&](int i) { DrawList[static_cast<std::size_t>(i)]->Draw1(canvas, aRect, cellIMgr, x, xRef, yRef); });
}

// The index is rebuilt whenever the section list's CycleNumber changes, so a new layout never uses
// reaches from the old one. Without a section list, cycle 0 is used.
const TDrawIndex& TBlock::IndexedDrawList() {
    const int layout = ParentSectionList ? ParentSectionList->CycleNumber : 0;
    if (!FDrawIndex.BuiltFor(layout))
        FDrawIndex.Build(
            static_cast<int>(DrawList.size()),
            [this](int i) { return TDrawIndex::ReachOf(*DrawList[static_cast<std::size_t>(i)]); }, layout);
    return FDrawIndex;
}

// Collects the document y-positions that drawing this block can touch; IndexedDrawList uses these
// reaches to skip sections while printing. A hidden block reaches nothing.
TDrawReach TBlock::DrawReach() {
    if (DisplayNone)
        return {};
    // Placed by the reference point its drawing is given, not by its own layout.
    if (Positioning == posAbsolute)
        return TDrawReach::Anywhere();
    TDrawReach reach;
    const int shift = Positioning == posRelative ? TopP : 0;
    const int marginTop = MargArray[MI(MarginTop)];
    // Each edge is added both as laid out and shifted by the relative offset, because Draw1 draws
    // relative blocks shifted.
    for (const int y : {YDraw, YDraw + marginTop, YDraw + ClearAddon + marginTop, YDraw + SectionHeight,
                        YDraw + DrawHeight, DrawTop, ContentBot, DrawBot}) {
        reach.Add(y);
        reach.Add(y + shift);
    }
    // A list item's marker is drawn at FirstLineHt, so that position is added too.
    if (const auto* item = dynamic_cast<const TBlockLI*>(this); item && item->FirstLineHt > 0)
        reach.Add(item->FirstLineHt);
    reach.Add(IndexedDrawList().Whole());
    return reach;
}

TguResultSet TBlock::GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                            TImageFormControlObj*& formControl, std::string& aTitle) {
    if (DisplayNone)
        return 0;
    TguResultSet result = 0;
    const int v = ParentSectionList ? ParentSectionList->YOff : 0;
    // MyRect is in page coordinates, so the point's y has YOff taken off first. The result flags
    // are ORed with the cell's.
    if (!Title.empty() && x >= MyRect.Left && x < MyRect.Right && y - v >= MyRect.Top &&
        y - v < MyRect.Bottom) {
        aTitle = Title;
        result = guTitle;
    }
    return result | MyCell->GetURL(canvas, x, y, urlTarg, formControl, aTitle);
}

void TBlock::AddSectionsToList() {
    MyCell->AddSectionsToList();
}

// ---------------------------------------------------------------------------------------------
// List items

std::u16string TBlockLI::MarkerText() const {
    // Only 1 to 20 have roman forms, and larger numbers show as "xx". Letters stop at z. Example:
    // 3 in lower alpha gives "c." and 30 gives "z.". Styles without text give an empty string,
    // with no dot.
    static const char* const roman[20] = {"i",    "ii",  "iii",  "iv",    "v",   "vi",   "vii",
                                          "viii", "ix",  "x",    "xi",    "xii", "xiii", "xiv",
                                          "xv",   "xvi", "xvii", "xviii", "xix", "xx"};
    std::string text;
    const int n = ListNumb;
    switch (ListStyleType) {
    case lbDecimal:
        text = std::to_string(n);
        break;
    case lbLowerAlpha:
    case lbUpperAlpha:
        // Numbers below 1 have no letter: they show as numbers.
        if (n < 1)
            text = std::to_string(n);
        else
            text = std::string(1, char((ListStyleType == lbLowerAlpha ? 'a' : 'A') + std::min(n - 1, 25)));
        break;
    case lbLowerRoman:
    case lbUpperRoman:
        if (n < 1) {
            text = std::to_string(n);
        } else {
            text = roman[std::min(n, 20) - 1];
            if (ListStyleType == lbUpperRoman)
                text = UpperAscii(text);
        }
        break;
    default:
        return {};
    }
    text += '.';
    // Each byte is widened into one UTF-16 unit, which holds for the ASCII text built above.
    return std::u16string(text.begin(), text.end());
}

// Draws the block first, then the marker at FirstLineHt, which is converted to page coordinates.
// The marker is skipped when it lies more than 50 pixels outside aRect.
int TBlockLI::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) {
    const int result = TBlock::Draw1(canvas, aRect, iMgr, x, xRef, yRef);
    TSectionList* root = ParentSectionList;
    if (!root || DisplayNone || BlockVisibility == viHidden || FirstLineHt <= 0)
        return result;
    const int b = FirstLineHt - root->YOff;
    if (b < aRect.Top - 50 || b > aRect.Bottom + 50)
        return result;
    const int xm = x + Indent;
    if (Image && Image->Image && Image->Image != &DefBitMap() && root->ShowImages) {
        // An image marker sits 16 pixels left of the content edge, and the function stops there.
        Image->Draw(canvas, xm - 16, FirstLineHt, FirstLineHt, nullptr);
        return result;
    }
    if (ListType == ListTypeType::None || ListType == ListTypeType::Definition || !ListFont)
        return result;
    const TColor color = ListFont->Color();
    const TPen savedPen = canvas.Pen;
    const TBrush savedBrush = canvas.Brush;
    switch (ListStyleType) {
    case lbCircle:
        canvas.Pen.SetColor(color);
        canvas.Brush.SetStyle(bsClear);
        // The circle is 7 pixels wide and ends on the baseline. Discs and squares are 5 pixels
        // wide and end 1 pixel above it.
        canvas.Ellipse(xm - 16, b - 7, xm - 9, b);
        break;
    case lbDisc:
    case lbSquare:
        canvas.Pen.SetColor(color);
        canvas.Brush.SetColor(color);
        canvas.Brush.SetStyle(bsSolid);
        if (ListStyleType == lbDisc)
            canvas.Ellipse(xm - 15, b - 6, xm - 10, b - 1);
        else
            canvas.Rectangle(xm - 15, b - 6, xm - 10, b - 1);
        break;
    case lbBlank:
    case lbNone:
        break;
    default: {
        const std::u16string text = MarkerText();
        ListFont->AssignToCanvas(canvas);
        // The text is right-aligned 10 pixels before the content edge. Example: xm=40 and w=12 put
        // it at x=18.
        const int w =
            root->TextMeasure().TextWidth(canvas, *ListFont, text.c_str(), static_cast<int>(text.size()));
        ListFont->AssignToCanvas(canvas);
        const unsigned savedAlign = canvas.SetTextAlign(TA_BASELINE);
        canvas.SetBkMode(TRANSPARENT);
        canvas.SetTextColor(color);
        canvas.TextOut(xm - w - 10, b, QString::fromStdU16String(text));
        canvas.SetTextAlign(savedAlign);
        break;
    }
    }
    // The pen and brush are restored so later drawing is unaffected by the marker's colours.
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Body

int TBodyBlock::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int /*x*/, int /*xRef*/,
                      int /*yRef*/) {
    // The given x and reference point are ignored. Content starts from the indent manager's left
    // edge plus the body's left margin, border and padding, and children use that left edge with y
    // 0 as their reference.
    const TMarginArray& m = MargArray;
    const void* savedID = iMgr.CurrentID;
    iMgr.CurrentID = this;
    DrawTheList(canvas, aRect, NewWidth,
                iMgr.LfEdge + m[MI(MarginLeft)] + m[MI(BorderLeftWidth)] + m[MI(PaddingLeft)], iMgr.LfEdge,
                0);
    iMgr.CurrentID = savedID;
    return YDraw + SectionHeight;
}

TguResultSet TBodyBlock::GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                TImageFormControlObj*& formControl, std::string& aTitle) {
    TguResultSet result = 0;
    // The body reports its title for any point, without testing MyRect.
    if (!Title.empty()) {
        aTitle = Title;
        result = guTitle;
    }
    return result | MyCell->GetURL(canvas, x, y, urlTarg, formControl, aTitle);
}

} // namespace kx
