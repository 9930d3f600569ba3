/*
 * Turns a TABLE's attributes (align, bgcolor, background, width, height, hspace, vspace, border)
 * into the block's margin array and fields, letting CSS values win, and then sizes the table for
 * layout. FindWidth, FindWidth1 and MinMaxWidth write the width they want into the table's
 * tblWidthAttr before asking it for its minimum and maximum, and clamp the answer to that minimum.
 * TTableAndCaptionBlock wraps a table together with its caption: it clears its own box, takes the
 * table's vertical margins, sizes itself from the table and the caption's minimum, and centres the
 * table inside itself. SetCaptionBlock sets HasCaption, which switches the table's FindWidth to
 * reuse the width FindWidth1 left in the table.
 */
#include "html/document/TableBlock.h"

#include "html/document/IndentManager.h"
#include "html/document/RaisedRect.h"
#include "html/document/SectionList.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleValues.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Arith.h"

namespace kx {

namespace {

// The ALIGN of a TABLE: CENTER centres the table, LEFT and RIGHT make it float unless it already does.
void ReadTableAlign(const std::string& text, JustifyType& justify, AlignmentType& floatLR) {
    const std::string s = UpperAscii(text);
    if (s == "CENTER")
        justify = JustifyType::Centered;
    else if (s == "LEFT" && floatLR == ANone)
        floatLR = ALeft;
    else if (s == "RIGHT" && floatLR == ANone)
        floatLR = ARight;
}

} // namespace

TTableBlock::TTableBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, ThtmlTable* aTable,
                         TAttributeList& tableAttr, int tableLevel)
    : TBlock(master, prop, anOwnerCell, &tableAttr, TRole::Table), Table(aTable) {
    std::string styleImage;
    // A CSS background image makes the BACKGROUND attribute be ignored.
    const bool styleGaveImage = prop.GetBackgroundImage(styleImage) && !styleImage.empty();
    for (int i = 0; i < tableAttr.Count(); ++i) {
        const TAttribute& a = *tableAttr[i];
        switch (a.Symbol) {
        case AlignSy:
            ReadTableAlign(a.Text, Justify, FloatLR);
            break;
        case BGColorSy:
            BkGnd = ColorFromString(a.Text, false, BkColor);
            break;
        case BackgroundSy:
            if (!styleGaveImage && !a.Text.empty()) {
                BGImage = std::make_unique<TImageObj>(master, a.Text);
                BGPos[0] = PositionRec{PositionRec::pDim, 0, true, false};
                BGPos[1] = PositionRec{PositionRec::pDim, 0, true, false};
            }
            break;
        case WidthSy:
            // Pixel widths are stored as given; percentages are stored in tenths, so 50% gives
            // 500. A percentage outside 1 to 100 still sets AsPercent but leaves WidthAttr
            // unchanged.
            if (a.Text.find('%') == std::string::npos) {
                WidthAttr = a.IntValue;
            } else {
                AsPercent = true;
                if (a.IntValue >= 1 && a.IntValue <= 100)
                    WidthAttr = a.IntValue * 10;
            }
            break;
        case HeightSy: {
            const TPropValue& h = MargArrayO[MI(Height)];
            // The HEIGHT attribute counts only when CSS gave no height.
            if (h.IsInt() && h.Int() == IntNull)
                MargArrayO[MI(Height)] = TPropValue(a.Text);
            break;
        }
        case HSpaceSy:
            // Negative values count by their size and are capped: an HSPACE of -50 becomes 40.
            HSpace = std::min(40, std::abs(a.IntValue));
            break;
        case VSpaceSy:
            VSpace = std::min(200, std::abs(a.IntValue));
            break;
        default:
            break;
        }
    }
    {
        const TPropValue& h = MargArrayO[MI(Height)];
        // A percentage height on a table nested two or more levels deep is dropped to 0.
        if (tableLevel >= 2 && h.IsText() && h.Text().find('%') != std::string::npos)
            MargArrayO[MI(Height)] = TPropValue(0);
    }
    // BORDER gives outset borders of the table's width on all four sides, but only when no CSS
    // border style is set on any side.
    bool noCssBorder = true;
    for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
        if (MargArrayO[MI(i)].AsInt(0) != bssNone)
            noCssBorder = false;
    if (Table && Table->BorderWidth >= 1 && noCssBorder) {
        for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i)
            MargArrayO[MI(i)] = TPropValue(Table->BorderWidth);
        for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i)
            MargArrayO[MI(i)] = TPropValue(int(bssOutset));
        TableBorder = true;
    }
    int autoCount = 0;
    ConvMargArray(MargArrayO, 100, 100, EmSize, ExSize, BlockBorderStyle, autoCount, MargArray);
    const int cssWidth = MargArray[MI(Width)];
    // A CSS width overrides the WIDTH attribute. A pixel width is a border-box size: with width
    // 300, borders of 2 and 2 and padding of 5 and 5, the content width becomes 286 while
    // WidthAttr stays 300.
    if (cssWidth > 0) {
        const TPropValue& w = MargArrayO[MI(Width)];
        if (w.IsText() && w.Text().find('%') != std::string::npos) {
            AsPercent = true;
            WidthAttr = std::min(1000, cssWidth * 10);
        } else {
            WidthAttr = cssWidth;
            const int inner = cssWidth - MargArray[MI(BorderLeftWidth)] - MargArray[MI(BorderRightWidth)] -
                              MargArray[MI(PaddingLeft)] - MargArray[MI(PaddingRight)];
            MargArray[MI(Width)] = inner;
            MargArrayO[MI(Width)] = TPropValue(inner);
            AsPercent = false;
        }
    }
    CollapseMargins();
    // A floating table with ZIndex 0 is raised to 1.
    if (FloatLR != ANone && ZIndex == 0)
        ZIndex = 1;
}

TTableBlock::TTableBlock(TSectionList* master, const TTableBlock& t)
    : TBlock(master, t), WidthAttr(t.WidthAttr), AsPercent(t.AsPercent), BkColor(t.BkColor), BkGnd(t.BkGnd),
      HSpace(t.HSpace), VSpace(t.VSpace), HasCaption(t.HasCaption), TableBorder(t.TableBorder),
      Justify(t.Justify) {
    // In a copy, the table is found again as the first section of the copied cell.
    Table = MyCell->Count() > 0 ? dynamic_cast<ThtmlTable*>((*MyCell)[0]) : nullptr;
}

std::unique_ptr<TSectionBase> TTableBlock::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TTableBlock>(aMasterList, *this);
}

void TTableBlock::TableMinMax(TCanvas& canvas, int& min, int& max) {
    min = max = 0;
    if (Table)
        Table->MinMaxWidth(canvas, min, max);
}

int TTableBlock::NaturalWidth(TCanvas& canvas, int aWidth, int ls, int rs) {
    int mn = 0, mx = 0;
    TableMinMax(canvas, mn, mx);
    const int room = aWidth - ls - rs;
    // Uses the maximum when it fits, otherwise the room left, but never below the minimum: with
    // min 200 and max 600, a room of 400 gives 400 and a room of 100 gives 200.
    return room < mx ? std::max(mn, room) : mx;
}

int TTableBlock::RequestWidth(TCanvas& canvas, int request) {
    if (!Table)
        return std::max(0, request);
    // The request is set first so that MinMaxWidth sees it; the result is clamped to the minimum
    // and written back. A request of 150 with a minimum of 220 gives 220.
    Table->tblWidthAttr = request;
    int mn = 0, mx = 0;
    TableMinMax(canvas, mn, mx);
    const int w = std::max(mn, request);
    Table->tblWidthAttr = w;
    return w;
}

int TTableBlock::FindWidth(TCanvas& canvas, int aWidth, int /*aHeight*/, int /*autoCount*/) {
    TMarginArray& m = MargArray;
    int& ml = m[MI(MarginLeft)];
    int& mr = m[MI(MarginRight)];
    // With a caption, the side margins belong to the wrapper and become 0; otherwise auto margins
    // count as 0 and a float uses HSpace and VSpace where a margin is 0.
    if (HasCaption) {
        ml = mr = 0;
    } else {
        for (int* side : {&ml, &mr})
            if (*side == AutoIndicator)
                *side = 0;
        if (FloatLR == ALeft || FloatLR == ARight) {
            for (int i : {MarginLeft, MarginRight})
                if (m[MI(i)] == 0)
                    m[MI(i)] = HSpace;
            for (int i : {MarginTop, MarginBottom})
                if (m[MI(i)] == 0)
                    m[MI(i)] = VSpace;
        }
    }
    // The BGCOLOR attribute is used only when CSS set no background colour; the table paints it
    // only when there is no background image.
    if (BkGnd && m[MI(BackgroundColor)] == clNone)
        m[MI(BackgroundColor)] = BkColor;
    if (Table) {
        Table->BkGnd = m[MI(BackgroundColor)] != clNone && !BGImage;
        Table->BkColor = m[MI(BackgroundColor)];
    }
    const int ls = ml + m[MI(PaddingLeft)] + m[MI(BorderLeftWidth)];
    const int rs = mr + m[MI(PaddingRight)] + m[MI(BorderRightWidth)];
    // With a caption, tblWidthAttr is kept, because FindWidth1 already stored the table's width
    // there.
    if (!HasCaption && Table)
        Table->tblWidthAttr = 0;
    int w = 0;
    if (WidthAttr <= 0) {
        w = NaturalWidth(canvas, aWidth, ls, rs);
    } else if (HasCaption) {
        w = Table ? Table->tblWidthAttr : 0;
    } else {
        // A percentage applies to aWidth in tenths: aWidth 800 with WidthAttr 500 gives 400, less
        // the side margins, padding and borders.
        const int t = AsPercent ? MulDiv(aWidth, WidthAttr, 1000) - ls - rs
                                : WidthAttr - m[MI(PaddingLeft)] - m[MI(BorderLeftWidth)] -
                                      m[MI(PaddingRight)] - m[MI(BorderRightWidth)];
        w = RequestWidth(canvas, t);
    }
    NewWidth = w;
    // Alignment is done through the left margin, only when both side margins are 0: a 500-wide
    // table in 800, centred, gets ml 150.
    if (ml == 0 && mr == 0 && w + ls + rs < aWidth) {
        if (Justify == JustifyType::Centered)
            ml = (aWidth - (w + ls + rs)) / 2;
        else if (Justify == JustifyType::Right)
            ml = aWidth - (w + ls + rs);
    }
    return w;
}

int TTableBlock::FindWidth1(TCanvas& canvas, int aWidth, int extMarg) {
    TMarginArray& m = MargArray;
    // Sizes the table inside a caption wrapper: every margin becomes 0, a percentage is limited to
    // aWidth less the wrapper's margins, and the result includes padding and borders.
    for (int i : {MarginTop, MarginRight, MarginBottom, MarginLeft})
        m[MI(i)] = 0;
    const int ls = m[MI(PaddingLeft)] + m[MI(BorderLeftWidth)];
    const int rs = m[MI(PaddingRight)] + m[MI(BorderRightWidth)];
    if (Table)
        Table->tblWidthAttr = 0;
    int w = 0;
    if (WidthAttr <= 0) {
        w = NaturalWidth(canvas, aWidth, ls, rs);
    } else {
        int t = AsPercent ? std::min(MulDiv(aWidth, WidthAttr, 1000), aWidth - extMarg) : WidthAttr;
        t -= ls + rs;
        w = RequestWidth(canvas, t);
    }
    return w + ls + rs;
}

void TTableBlock::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    const TMarginArray& m = MargArray;
    // A fixed, non-percentage width becomes both the minimum and the maximum, though never less
    // than the content's minimum.
    const int a = AsPercent ? 0
                            : std::max(0, WidthAttr - m[MI(BorderLeftWidth)] - m[MI(BorderRightWidth)] -
                                              m[MI(PaddingLeft)] - m[MI(PaddingRight)]);
    if (Table)
        Table->tblWidthAttr = a;
    TBlock::MinMaxWidth(canvas, min, max);
    if (a > 0) {
        min = std::max(min, a);
        max = min;
    }
}

int TTableBlock::DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
                           int blHt, IndentManager& iMgr, int& maxWidth, int& curs) {
    // Non-floating tables begin at the left indent at y and narrow to the right side; TableIndent
    // keeps that shift for Draw1.
    if (FloatLR == ALeft || FloatLR == ARight)
        return TBlock::DrawLogic(canvas, x, y, xRef, yRef, aWidth, aHeight, blHt, iMgr, maxWidth, curs);
    const int x1 = std::max(x, iMgr.LeftIndent(y));
    TableIndent = x1 - x;
    const int w = std::min(x + aWidth, iMgr.RightSide(y)) - x1;
    return TBlock::DrawLogic(canvas, x1, y, xRef, yRef, w, aHeight, blHt, iMgr, maxWidth, curs);
}

int TTableBlock::Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) {
    return TBlock::Draw1(canvas, aRect, iMgr, x + TableIndent, xRef, yRef);
}

void TTableBlock::AddSectionsToList() {
    if (Table)
        Table->AddSectionsToList();
}

void TTableBlock::DrawBlockBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect) {
    if (!TableBorder || !Table || !ParentSectionList) {
        TBlock::DrawBlockBorder(canvas, oRect, iRect);
        return;
    }
    // The default button colours go to RaisedRect; any other pair is drawn with those colours.
    if (Table->BorderColorLight == clBtnHighlight && Table->BorderColorDark == clBtnShadow)
        RaisedRect(*ParentSectionList, canvas, iRect.Left - 1, iRect.Top - 1, iRect.Right, iRect.Bottom, true,
                   Table->BorderWidth);
    else
        RaisedRectColor(*ParentSectionList, canvas, iRect.Left - 1, iRect.Top - 1, iRect.Right, iRect.Bottom,
                        Table->BorderColorLight, Table->BorderColorDark, true, Table->BorderWidth);
}

// ---------------------------------------------------------------------------------------------
// TTableAndCaptionBlock

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell,
                                             TAttributeList& attributes, TTableBlock* aTableBlock)
    : TBlock(master, prop, anOwnerCell, &attributes, TRole::TableAndCaption), TableBlock(aTableBlock),
      Justify(aTableBlock ? aTableBlock->Justify : JustifyType::NoJustify) {
    // ALIGN is read again on the wrapper, on top of the justification taken from the table.
    if (const TAttribute* a = attributes.Find(AlignSy))
        ReadTableAlign(a->Text, Justify, FloatLR);
    if (const TAttribute* id = attributes.Find(IDSy))
        TableID = id->Text;
    if (TableBlock) {
        // The wrapper takes the table's top and bottom margins.
        MargArray[MI(MarginTop)] = TableBlock->MargArray[MI(MarginTop)];
        MargArray[MI(MarginBottom)] = TableBlock->MargArray[MI(MarginBottom)];
    }
    TagClass = "TableAndCaption.";
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* master, const TTableAndCaptionBlock& t)
    : TBlock(master, t), TopCaption(t.TopCaption), TableBlock(nullptr), Justify(t.Justify) {
    if (MyCell->Count() >= 2) {
        // In a copy, the order of the table and the caption in the cell follows TopCaption.
        TableBlock = dynamic_cast<TTableBlock*>((*MyCell)[TopCaption ? 1 : 0]);
        CaptionBlock = dynamic_cast<TBlock*>((*MyCell)[TopCaption ? 0 : 1]);
    }
}

std::unique_ptr<TSectionBase> TTableAndCaptionBlock::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TTableAndCaptionBlock>(aMasterList, *this);
}

int TTableAndCaptionBlock::FindWidth(TCanvas& canvas, int aWidth, int /*aHeight*/, int /*autoCount*/) {
    TMarginArray& m = MargArray;
    // The wrapper's own padding, borders and background are cleared; those belong to the table.
    BlockBorderStyle = bssNone;
    for (int i = PaddingTop; i <= BorderLeftWidth; ++i)
        m[MI(i)] = 0;
    m[MI(BackgroundColor)] = clNone;
    // "auto" side margins (a table centred by CSS) count as none here, as for a table without a
    // caption; their value is no width.
    for (int i : {MarginLeft, MarginRight})
        if (m[MI(i)] == AutoIndicator)
            m[MI(i)] = 0;
    int capMin = 0, capMax = 0;
    if (CaptionBlock)
        CaptionBlock->MinMaxWidth(canvas, capMin, capMax);
    int w = capMin;
    if (TableBlock) {
        // The table inside the wrapper never floats and is centred within it once the wrapper's
        // margins are set.
        TableBlock->FloatLR = ANone;
        w = std::max(TableBlock->FindWidth1(canvas, aWidth, m[MI(MarginLeft)] + m[MI(MarginRight)]), capMin);
    }
    if (w < aWidth && m[MI(MarginLeft)] == 0 && m[MI(MarginRight)] == 0) {
        if (Justify == JustifyType::Centered)
            m[MI(MarginLeft)] = (aWidth - w) / 2;
        else if (Justify == JustifyType::Right)
            m[MI(MarginLeft)] = aWidth - w;
    }
    if (TableBlock)
        TableBlock->Justify = JustifyType::Centered;
    return w;
}

void TTableAndCaptionBlock::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    int tMin = 0, tMax = 0, cMin = 0, cMax = 0;
    if (TableBlock)
        TableBlock->MinMaxWidth(canvas, tMin, tMax);
    if (CaptionBlock)
        CaptionBlock->MinMaxWidth(canvas, cMin, cMax);
    min = std::max(tMin, cMin);
    // The maximum uses the caption's minimum, so long caption text never widens the wrapper beyond
    // the table.
    max = std::max(tMax, cMin);
}

int TTableAndCaptionBlock::FindDocPos(int sourcePos, bool prev) {
    // Going forward, the caption is searched first and then the table; going back, the order is
    // reversed. A result of -1 from the first moves the search on to the second.
    TSectionBase* first = prev ? static_cast<TSectionBase*>(TableBlock) : CaptionBlock;
    TSectionBase* second = prev ? static_cast<TSectionBase*>(CaptionBlock) : TableBlock;
    const int r = first ? first->FindDocPos(sourcePos, prev) : -1;
    if (r >= 0 || !second)
        return r;
    return second->FindDocPos(sourcePos, prev);
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* value) {
    // HasCaption makes the table's FindWidth take its width from the wrapper's sizing.
    CaptionBlock = value;
    if (TableBlock)
        TableBlock->HasCaption = true;
}

void TTableAndCaptionBlock::CancelUsage() {
    // Registers TableID in IDNameList against the table block, not the wrapper.
    if (!TableID.empty() && ParentSectionList && TableBlock)
        ParentSectionList->IDNameList.AddObject(TableID, TableBlock);
}

} // namespace kx
