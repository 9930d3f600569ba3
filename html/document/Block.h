// Block boxes: a CSS box around a cell of its own (margins, borders, paddings, background, width,
// float, positioning, page breaks), and three of its kinds: list items, the holder of a rule, and
// the body. The builder makes them in document order; the layout sizes and places them.
#pragma once

#include "html/document/Cell.h"
#include "html/document/DrawIndex.h"
#include "html/document/ImageObj.h"
#include "html/document/SectionBase.h"
#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"
#include "html/styles/StyleValues.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class THorzLine;

class TBlock : public TSectionBase {
public:
    TBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes);
    // A copy for another document root: the box values and settings, a copy of the content; the
    // background image only when the copy prints backgrounds.
    TBlock(TSectionList* master, const TBlock& t);
    ~TBlock() override;

    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // Sizes the box for the width available, places it (floats at their side, positioned blocks
    // at their offsets) and lays its content out inside.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    // Draws the block unless a printed page must end before it (page-break rules).
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    // The page-break rules, then what the content would cut.
    int PageEndAbove(const TRect& aRect, int bottom) override;
    void MinMaxWidth(TCanvas& canvas, int& min, int& max) override;
    // The block's title where its box was drawn, then what its content finds.
    TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                        TImageFormControlObj*& formControl, std::string& aTitle) override;
    void AddSectionsToList() override;
    // Points: the content in stacking order, the topmost first; the other questions go to the
    // content cell. A block that is not displayed finds nothing.
    bool PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) override;
    int FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) override;
    int FindString(int from, const std::u16string& toFind, bool matchCase) override;
    int FindStringR(int from, const std::u16string& toFind, bool matchCase) override;
    int FindSourcePos(int docPos) override;
    int FindDocPos(int sourcePos, bool prev) override;
    bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) override;
    bool GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) override;
    // The content's selected text; a paragraph that ends inside the selection adds a line end.
    void CopyToClipboard() override;
    // Draws the border between the border box and the padding box.
    virtual void DrawBlockBorder(TCanvas& canvas, const TRect& oRect, const TRect& iRect);
    // The content width for the width available; "auto" margins and width take what is left.
    virtual int FindWidth(TCanvas& canvas, int aWidth, int aHeight, int autoCount);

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
    // Puts the content in stacking order: negative z index first, then the flow, then positive.
    void DrawSort();
    // Paints background, border and content at (x, y).
    void DrawBlock(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int y, int xRef,
                   int yRef);
    // Draws the content in stacking order; while printing only the sections that can reach the
    // page.
    void DrawTheList(TCanvas& canvas, const TRect& aRect, int clipWidth, int x, int xRef, int yRef);
    // How far the block's drawing can reach up and down (after layout): its box, the places where
    // it may end a printed page, its marker and all its content can reach.
    TDrawReach DrawReach();

protected:
    enum class TRole { Plain, Body, Table, TableAndCaption };
    TBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes,
           TRole role);

private:
    void Construct(TProperties& prop, TAttributeList* attributes, TRole role);
    // The block's page-break rules on a printed page that ends at bottom (break before, keep
    // together, break after, a table low on the page that fits on the next one).
    TPageRule PageRule(const TRect& aRect, int bottom) const;
    // Builds the background tiles when the image has come; drops an image that failed.
    void PrepareBackground(const TRect& paddingBox);
    // Fills the visible band of the padding box with the background colour and image.
    void PaintBackground(TCanvas& canvas, const TRect& band, int tileRow, int paddingLeft, int paddingRight);
    // The draw list by reach, built once for each layout of the document.
    const TDrawIndex& IndexedDrawList();
    TDrawIndex FDrawIndex;
};

enum class ListTypeType { None, Ordered, Unordered, Definition, liAlone };

class TBlockLI : public TBlock {
public:
    // sy is the list's symbol (OLSy, ULSy, DirSy, MenuSy, DLSy; anything else: an LI alone).
    TBlockLI(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, Symb sy, bool aPlain,
             char aIndexType, int aListNumb, int listLevel, TAttributeList* attributes);
    TBlockLI(TSectionList* master, const TBlockLI& t);
    ~TBlockLI() override;
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // Lays the item out; its first text line (or table) tells where the marker's base line is.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    // Draws the item, then its marker left of the content on the first line's base line.
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    // The marker text of an ordered item ("3.", "c.", "iii."); empty for other kinds.
    std::u16string MarkerText() const;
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
    THRBlock(TSectionList* master, const THRBlock& t);
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // The rule's width and its place across the width available.
    int FindWidth(TCanvas& canvas, int aWidth, int aHeight, int autoCount) override;
    JustifyType Align = JustifyType::Centered;
    THorzLine* MyHRule = nullptr; // owned by the block's cell
};

class TBodyBlock : public TBlock {
public:
    TBodyBlock(TSectionList* master, TProperties& prop, TCellBasic* anOwnerCell, TAttributeList* attributes);
    TBodyBlock(TSectionList* master, const TBodyBlock& t) : TBlock(master, t) {}
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // The body takes the whole width of the document less its margins; its content counts as
    // visible everywhere.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    // Draws the content only: the document root paints the background.
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                        TImageFormControlObj*& formControl, std::string& aTitle) override;
};

} // namespace kx
