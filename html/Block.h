// Block boxes: a CSS box around a cell of its own (margins, borders, paddings, background, width,
// float, positioning, page breaks), and three of its kinds: list items, the holder of a rule, and
// the body. The builder makes them in document order; the layout sizes and places them.
#pragma once

#include "html/Cell.h"
#include "html/ImageObj.h"
#include "html/SectionBase.h"
#include "html/StyleProps.h"
#include "html/StyleValues.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class THorzLine;

class TBlock : public TSectionBase {
public:
    TBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes);
    ~TBlock() override;

    TMarginArray MargArray{};           // box values in pixels, BackgroundColor..LeftPos
    std::unique_ptr<TBlockCell> MyCell; // the content
    int EmSize = 0;
    int ExSize = 0;
    BorderStyleType BlockBorderStyle = bssNone;
    AlignmentType FloatLR = ANone; // ALeft or ARight for a float
    ClearAttrType ClearAttr = clrNone;
    bool IsListBlock = false; // room for list markers (OL, UL, DIR, MENU)
    PtPositionRec BGPos{};
    PositionType Positioning = posStatic;
    VisibilityType BlockVisibility = viInherit;
    bool BottomAuto = false;
    bool BreakBefore = false;
    bool BreakAfter = false;
    bool KeepIntact = false;
    bool DisplayNone = false;
    TVMarginArray MargArrayO; // the unconverted values
    TCellBasic* OwnerCell;
    std::string TagClass; // tag name, ".", class name
    int NewWidth = 0;
    int ClearAddon = 0;
    int Indent = 0; // content left minus the X given to the layout
    bool NeedDoImageStuff = false;
    std::unique_ptr<TImageObj> BGImage;
    std::unique_ptr<TBitmap> TiledImage;
    std::unique_ptr<TBitmap> TiledMask;
    std::unique_ptr<TBitmap> FullBG;
    int TopP = 0;
    int LeftP = 0;
    std::vector<TSectionBase*> DrawList; // the content in stacking order; not owned
    bool NoMask = false;
    int ClientContentBot = 0;
    std::string Title;
    TRect MyRect;

    // Collapses the top margin with the bottom margin of the block before it.
    void CollapseMargins();

protected:
    enum class TRole { Plain, Body, Table, TableAndCaption };
    TBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes,
           TRole role);

private:
    void Construct(TProperties& prop, TAttributeList* attributes, TRole role);
};

enum class ListTypeType { None, Ordered, Unordered, Definition, liAlone };

class TBlockLI : public TBlock {
public:
    // sy is the list's symbol (OLSy, ULSy, DirSy, MenuSy, DLSy; anything else: an LI alone).
    TBlockLI(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, Symb sy, bool aPlain,
             char aIndexType, int aListNumb, int listLevel, TAttributeList* attributes);
    ~TBlockLI() override;
    ListTypeType ListType = ListTypeType::None;
    int ListNumb = 0;
    ListBulletType ListStyleType = lbDisc;
    std::unique_ptr<TMyFont> ListFont;
    std::unique_ptr<TImageObj> Image; // the list-style image
    int FirstLineHt = 0;
};

// The block around a rule; the rule is the block's only section.
class THRBlock : public TBlock {
public:
    using TBlock::TBlock;
    JustifyType Align = JustifyType::Centered;
    THorzLine* MyHRule = nullptr; // owned by the block's cell
};

class TBodyBlock : public TBlock {
public:
    TBodyBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes);
};

} // namespace kx
