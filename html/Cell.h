// Cells: ordered, owning lists of sections. The document root, the content of every block and every
// table cell is one. A cell collects what the builder adds, drops text sections that turned out
// empty, and answers for the whole of its content.
#pragma once

#include "html/HtmlUtil.h"
#include "html/IndentManager.h"
#include "html/SectionBase.h"
#include "platform/Color.h"

#include <memory>
#include <string>

namespace kx {

class TBlock;
class TSectionList;

class TCellBasic : public TFreeList<TSectionBase> {
public:
    explicit TCellBasic(TSectionList* master);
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
    virtual void MinMaxWidth(TCanvas& canvas, int& min, int& max);
    int FindDocPos(int sourcePos, bool prev);
    // A text dump of the tree for diagnosis: blocks with their tag class and vertical margins, text
    // sections with their first ten characters, other sections as "----".
    void FormTree(const std::string& indent, std::string& tree);
};

// A cell with an indent manager of its own: the root and table cells.
class TCell : public TCellBasic {
public:
    explicit TCell(TSectionList* master);
    ~TCell() override;
    IndentManager OwnIMgr;
    int DrawYY = 0;
};

// The content of a block; it lays out with the indent manager of the block's surroundings.
class TBlockCell : public TCellBasic {
public:
    explicit TBlockCell(TSectionList* master);
    int CellHeight = 0;
};

} // namespace kx
