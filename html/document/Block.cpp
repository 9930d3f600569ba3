/*
 * Builds block boxes from style properties, and copies them for another document root. Construct
 * reads the unconverted box values, float, clear, border style, background image and position,
 * positioning, visibility, page breaks, z index and tag.class into the block. It then collapses
 * the top margin and registers the block's ID with the document root. CollapseMargins treats the
 * last section of the owner cell that is not absolutely positioned as the block before this one,
 * and may zero that block's bottom margin. The list item, rule and body kinds build on this: the
 * list item picks its marker style, the rule block finds its rule again, and the body hands its
 * background to the document root.
 */
#include "html/document/Block.h"

#include "html/document/HorzLine.h"
#include "html/document/SectionList.h"
#include "html/document/TableBlock.h"
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstdint>

namespace kx {

TBlock::TBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes)
    : TBlock(master, prop, anOwnerCell, attributes, TRole::Plain) {}

TBlock::TBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes,
               TRole role)
    : TSectionBase(master), OwnerCell(anOwnerCell) {
    Construct(prop, attributes, role);
}

// The copy has no owner cell. It copies the content cell and points that cell back at the new
// block.
TBlock::TBlock(TSectionList* master, const TBlock& t)
    : TSectionBase(master, t), MargArray(t.MargArray),
      MyCell(std::make_unique<TBlockCell>(master, *t.MyCell)), EmSize(t.EmSize), ExSize(t.ExSize),
      BlockBorderStyle(t.BlockBorderStyle), FloatLR(t.FloatLR), ClearAttr(t.ClearAttr),
      IsListBlock(t.IsListBlock), BGPos(t.BGPos), Positioning(t.Positioning),
      BlockVisibility(t.BlockVisibility), BottomAuto(t.BottomAuto), BreakBefore(t.BreakBefore),
      BreakAfter(t.BreakAfter), KeepIntact(t.KeepIntact), DisplayNone(t.DisplayNone),
      MargArrayO(t.MargArrayO), OwnerCell(nullptr), TagClass(t.TagClass) {
    MyCell->OwnerBlock = this;
    // The background image is copied only when the new root prints table backgrounds.
    if (t.BGImage && master && master->PrintTableBackground)
        BGImage = std::make_unique<TImageObj>(master, *t.BGImage);
}

TBlock::~TBlock() = default;

std::unique_ptr<TSectionBase> TBlock::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TBlock>(aMasterList, *this);
}

void TBlock::Construct(TProperties& prop, TAttributeList* attributes, TRole role) {
    MyCell = std::make_unique<TBlockCell>(ParentSectionList);
    // The owner tag lets the content's own blocks recognise a body, default or li cell when they
    // collapse margins.
    MyCell->OwnerTag = prop.PropTag;
    MyCell->OwnerBlock = this;

    (void)prop.GetFont(); // realises the element's font, which gives its em and ex sizes
    prop.GetVMarginArray(MargArrayO);
    ClearAttrType clr = clrNone;
    if (prop.GetClear(clr))
        ClearAttr = clr;
    AlignmentType fl = ANone;
    // Only left and right count as floats; any other float value means none.
    FloatLR = prop.GetFloat(fl) ? fl : ANone;
    if (FloatLR != ALeft && FloatLR != ARight)
        FloatLR = ANone;
    BlockBorderStyle = prop.GetBorderStyle();
    EmSize = prop.EmSize;
    ExSize = prop.ExSize;
    DisplayNone = prop.DisplayNone();
    Title = prop.PropTitle;

    // The body sends its background to the document root and the caption holder has none, so
    // neither gets BGImage here. A table gets it here and may replace it from its attributes.
    if (role != TRole::Body && role != TRole::TableAndCaption) {
        std::string image;
        if (prop.GetBackgroundImage(image) && !image.empty()) {
            BGImage = std::make_unique<TImageObj>(ParentSectionList, image);
            prop.GetBackgroundPos(EmSize, ExSize, BGPos);
        }
    }

    Positioning = prop.GetPosition();
    BlockVisibility = prop.GetVisibility();
    prop.GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    if (Positioning != posStatic) {
        // Stacking orders stay within a range where arithmetic on them cannot overflow.
        const std::int64_t z = std::int64_t(prop.GetZIndex()) * 10;
        ZIndex = static_cast<int>(std::clamp<std::int64_t>(z, -100000000, 100000000));
        if (Positioning == posAbsolute && ZIndex == 0)
            ZIndex = 1;
    }
    // Floats also stack above the flow when no z index is given.
    if (FloatLR != ANone && ZIndex == 0)
        ZIndex = 1;
    // An empty class still gives a dot, as in "ul.", which CollapseMargins relies on.
    TagClass = prop.PropTag + "." + prop.PropClass;

    // Table blocks collapse their margins later, after applying their own attributes.
    if (role != TRole::Table && role != TRole::TableAndCaption)
        CollapseMargins();

    if (attributes && ParentSectionList)
        if (const TAttribute* id = attributes->Find(IDSy); id && !id->Text.empty())
            ParentSectionList->IDNameList.AddObject(id->Text, this);
}

namespace {

bool AbsolutelyPositioned(const TSectionBase* s) {
    const auto* b = dynamic_cast<const TBlock*>(s);
    // Sections that are not blocks count as part of the flow.
    return b && b->Positioning == posAbsolute;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

void TBlock::CollapseMargins() {
    bool topAuto = false, bottomAuto = false;
    // Converts the vertical margins with 400 as the base and reports which of them are auto.
    ConvVertMargins(MargArrayO, 400, EmSize, ExSize, MargArray, topAuto, bottomAuto);
    BottomAuto = bottomAuto;
    int& top = MargArray[MI(MarginTop)];
    // Absolutely positioned blocks never collapse; an auto top becomes 0.
    if (Positioning == posAbsolute) {
        if (topAuto)
            top = 0;
        return;
    }
    // Floats keep their own margins.
    if (FloatLR == ALeft || FloatLR == ARight)
        return;
    TSectionBase* prev = nullptr;
    if (OwnerCell)
        for (int i = OwnerCell->Count() - 1; i >= 0; --i)
            if (!AbsolutelyPositioned((*OwnerCell)[i])) {
                prev = (*OwnerCell)[i];
                break;
            }
    // When this block is the first in its cell, an auto top is 0. Inside a body or default cell,
    // the owner block's top margin is subtracted, not going below 0: top 20 with owner top 8 gives
    // 12.
    if (!prev) {
        if (topAuto) {
            top = 0;
        } else if (OwnerCell && (OwnerCell->OwnerTag == "default" || OwnerCell->OwnerTag == "body")) {
            const int ownerTop = OwnerCell->OwnerBlock ? OwnerCell->OwnerBlock->MargArray[MI(MarginTop)] : 0;
            top = std::max(0, top - ownerTop);
        }
        return;
    }
    if (auto* pb = dynamic_cast<TBlock*>(prev)) {
        const bool table = dynamic_cast<TTableBlock*>(pb) || dynamic_cast<TTableAndCaptionBlock*>(pb);
        // A floated table before this block leaves both margins uncollapsed.
        if (table && (pb->FloatLR == ALeft || pb->FloatLR == ARight)) {
            if (topAuto)
                top = 0;
            return;
        }
        int& prevBottom = pb->MargArray[MI(MarginBottom)];
        const int b = prevBottom;
        // The previous block's bottom margin is zeroed, so the gap between the two is counted only
        // once, as this block's top.
        prevBottom = 0;
        // Two positive margins give the larger, two negative ones the more negative, and mixed
        // signs the sum: 20 and 30 give 30, −10 and 30 give 20.
        if (top >= 0 && b >= 0)
            top = std::max(top, b);
        else if (top < 0 && b < 0)
            top = std::min(top, b);
        else
            top = top + b;
        return;
    }
    // When the section before this block is not a block, a list directly inside an li cell drops
    // an auto top margin.
    if (OwnerCell && OwnerCell->OwnerTag == "li" && topAuto &&
        (StartsWith(TagClass, "ul.") || StartsWith(TagClass, "ol.")))
        top = 0;
}

// ---------------------------------------------------------------------------------------------
// TBlockLI

TBlockLI::TBlockLI(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, Symb sy, bool aPlain,
                   char aIndexType, int aListNumb, int listLevel, TAttributeList* attributes)
    : TBlock(master, prop, anOwnerCell, attributes) {
    switch (sy) {
    case OLSy:
        ListType = ListTypeType::Ordered;
        switch (aIndexType) {
        case 'A':
            ListStyleType = lbUpperAlpha;
            break;
        case 'I':
            ListStyleType = lbUpperRoman;
            break;
        case 'a':
            ListStyleType = lbLowerAlpha;
            break;
        case 'i':
            ListStyleType = lbLowerRoman;
            break;
        default:
            ListStyleType = lbDecimal;
            break;
        }
        break;
    case ULSy:
    case DirSy:
    case MenuSy:
        ListType = ListTypeType::Unordered;
        if (aPlain) {
            ListStyleType = lbNone;
        } else {
            static const ListBulletType bullets[3] = {lbSquare, lbDisc, lbCircle};
            // Bullets cycle with the level: 1 disc, 2 circle, 3 square. The extra +3 keeps
            // negative levels in range, so −1 gives circle.
            ListStyleType = bullets[((listLevel % 3) + 3) % 3];
        }
        break;
    case DLSy:
        ListType = ListTypeType::Definition;
        break;
    default: {
        // An LI outside any list gets a disc, and a left margin of 16 when style gave none or 0.
        ListType = ListTypeType::liAlone;
        ListStyleType = lbDisc;
        const TPropValue& left = MargArrayO[MI(MarginLeft)];
        if (left.IsInt() && (left.Int() == IntNull || left.Int() == 0))
            MargArrayO[MI(MarginLeft)] = TPropValue(16);
        break;
    }
    }
    ListNumb = aListNumb;
    const ListBulletType styled = prop.GetListStyleType();
    // A list-style-type from style takes precedence over the kind chosen above, unless it is
    // lbBlank.
    if (styled != lbBlank)
        ListStyleType = styled;
    ListFont = prop.GetFont();
    const std::string image = prop.GetListStyleImage();
    if (!image.empty())
        Image = std::make_unique<TImageObj>(master, image);
}

TBlockLI::TBlockLI(TSectionList* master, const TBlockLI& t)
    : TBlock(master, t), ListType(t.ListType), ListNumb(t.ListNumb), ListStyleType(t.ListStyleType),
      ListFont(std::make_unique<TMyFont>(t.ListFont ? *t.ListFont : TMyFont())), FirstLineHt(t.FirstLineHt) {
    if (t.Image)
        Image = std::make_unique<TImageObj>(master, *t.Image);
}

TBlockLI::~TBlockLI() = default;

std::unique_ptr<TSectionBase> TBlockLI::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TBlockLI>(aMasterList, *this);
}

// ---------------------------------------------------------------------------------------------
// THRBlock

THRBlock::THRBlock(TSectionList* master, const THRBlock& t) : TBlock(master, t), Align(t.Align) {
    // The rule is found again in the copied cell. MyHRule stays null if the first section is not a
    // THorzLine.
    if (MyCell->Count() > 0)
        MyHRule = dynamic_cast<THorzLine*>((*MyCell)[0]);
}

std::unique_ptr<TSectionBase> THRBlock::Clone(TSectionList* aMasterList) const {
    return std::make_unique<THRBlock>(aMasterList, *this);
}

// ---------------------------------------------------------------------------------------------
// TBodyBlock

std::unique_ptr<TSectionBase> TBodyBlock::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TBodyBlock>(aMasterList, *this);
}

TBodyBlock::TBodyBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell,
                       TAttributeList* attributes)
    : TBlock(master, prop, anOwnerCell, attributes, TRole::Body) {
    // Without a document root, the body's background is not applied anywhere.
    if (!ParentSectionList)
        return;
    std::string image;
    if (prop.GetBackgroundImage(image) && !image.empty()) {
        PtPositionRec pos{};
        // The position is converted with em and ex sizes of 0.
        prop.GetBackgroundPos(0, 0, pos);
        ParentSectionList->SetBackgroundBitmap(image, pos);
    }
    const TColor bg = prop.GetBackgroundColor();
    if (bg != clNone)
        ParentSectionList->SetBackground(bg | PaletteRelative);
}

} // namespace kx
