// Cells: ordered, owning lists of sections. The document root, the content of every block and every
// table cell is one. A cell collects what the builder adds, drops text sections that turned out
// empty, and answers for the whole of its content.
#pragma once

#include "html/document/DrawIndex.h"
#include "html/document/IndentManager.h"
#include "html/document/SectionBase.h"
#include "html/text/HtmlUtil.h"
#include "platform/graphics/Color.h"

#include <memory>
#include <string>

namespace kx {

class TBlock;
class TSectionList;

class TCellBasic : public TFreeList<TSectionBase> {
public:
    explicit TCellBasic(TSectionList* master);
    // A copy for another document root: the owner tag and a copy of every section.
    TCellBasic(TSectionList* master, const TCellBasic& cell);
    ~TCellBasic() override;

    TSectionList* MasterList;
    int LayoutY = 0;
    IndentManager* IMgr = nullptr; // owned by a TCell, borrowed by a block's cell
    int StartCurs = 0;
    int Len = 0;
    bool BkGnd = false;
    TColor BkColor = clNone;
    int tcContentBot = 0;
    int tcDrawTop = 0;
    int tcDrawBot = 0;
    std::string OwnerTag;         // element name of the owner ("body", "li", "default" ...)
    TBlock* OwnerBlock = nullptr; // the block that owns this cell

    // Adds a section. A text section still collecting text is finished first; one that is then
    // empty (not preformatted, no named anchor, no clear) is dropped instead.
    void Add(std::unique_ptr<TSectionBase> item);
    // The last block's "auto" bottom margin becomes 0 (a list item asks its content); true when
    // that happened.
    bool CheckLastBottomMargin();
    // Lays the sections out one below the other from y; returns their height. scrollWidth gets
    // the widest width a section needs, curs advances over the cell's positions.
    virtual int DoLogic(TCanvas& canvas, int y, int width, int aHeight, int blHt, int& scrollWidth,
                        int& curs);
    virtual void MinMaxWidth(TCanvas& canvas, int& min, int& max);
    // Draws every section (while printing only those that can reach the page); returns the y below
    // the last one (y for an empty cell).
    virtual int Draw(TCanvas& canvas, const TRect& aRect, int clipWidth, int x, int y, int xRef, int yRef);
    // While printing: the highest place at or above bottom where a section that can reach the page
    // would end it (TSectionBase::PageEndAbove).
    int PageEndAbove(const TRect& aRect, int bottom);
    // The first answer of a section whose drawn extent holds y.
    virtual TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                TImageFormControlObj*& formControl, std::string& aTitle);
    // The first section whose drawn extent holds y that finds an object or a position there.
    bool PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy);
    int FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText);
    // The first answer of the sections in order (FindStringR: from the last).
    int FindString(int from, const std::u16string& toFind, bool matchCase);
    int FindStringR(int from, const std::u16string& toFind, bool matchCase);
    int FindSourcePos(int docPos);
    bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y);
    bool GetChAtPos(int pos, char16_t& ch, TIDObject*& obj);
    // The selected part of every section that overlaps the root's selection.
    void CopyToClipboard();
    void AddSectionsToList();
    int FindDocPos(int sourcePos, bool prev);
    // A text dump of the tree for diagnosis: blocks with their tag class and vertical margins, text
    // sections with their first ten characters, other sections as "----".
    void FormTree(const std::string& indent, std::string& tree);

private:
    // The sections by reach, built once for each layout of the document.
    const TDrawIndex& IndexedSections();
    TDrawIndex FDrawIndex;
};

// A cell with an indent manager of its own: the root and table cells.
class TCell : public TCellBasic {
public:
    explicit TCell(TSectionList* master);
    TCell(TSectionList* master, const TCell& cell);
    ~TCell() override;
    IndentManager OwnIMgr;
    int DrawYY = 0;

    // Lays out in the cell's own indent manager, from edge 0 to width; floats that hang below the
    // last section count in the height.
    int DoLogic(TCanvas& canvas, int y, int width, int aHeight, int blHt, int& scrollWidth,
                int& curs) override;
    // Draws with the indent manager set to x; preformatted text clips to clipWidth.
    int Draw(TCanvas& canvas, const TRect& aRect, int clipWidth, int x, int y, int xRef, int yRef) override;
};

// The content of a block; it lays out with the indent manager of the block's surroundings.
class TBlockCell : public TCellBasic {
public:
    explicit TBlockCell(TSectionList* master);
    TBlockCell(TSectionList* master, const TBlockCell& cell);
    int CellHeight = 0;

    // Lays the sections out from (x, y) in the enclosing cell's indent manager, keeping the
    // lowest content bottom and the drawn extent of the sections; returns the height.
    int DoLogicX(TCanvas& canvas, int x, int y, int xRef, int yRef, int width, int aHeight, int blHt,
                 int& scrollWidth, int& curs);
};

} // namespace kx
