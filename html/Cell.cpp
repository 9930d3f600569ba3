/*
 * Implements the cells declared in Cell.h. Add is the only way content enters a cell, and it may
 * drop a text section instead of keeping it. The other methods walk the sections in order: a block
 * is reached through its own cell, and any other section answers for itself.
 */
#include "html/Cell.h"

#include "html/Block.h"
#include "html/Section.h"
#include "html/SectionList.h"

#include <QString>
#include <algorithm>

namespace kx {

TCellBasic::TCellBasic(TSectionList* master) : MasterList(master) {}

TCellBasic::~TCellBasic() = default;

void TCellBasic::Add(std::unique_ptr<TSectionBase> item) {
    if (!item)
        return;
    // A text section still collecting gets ProcessText here so that its final Len is known before
    // deciding whether to keep it.
    if (auto* section = dynamic_cast<TSection*>(item.get()); section && section->Collecting()) {
        section->ProcessText();
        if (section->Len == 0 && !dynamic_cast<TPreFormated*>(section) && !section->AnchorName &&
            section->ClearAttr == clrNone) {
            section->CheckFree();
            // The unique_ptr goes out of scope here, so the dropped section is destroyed.
            return; // dropped
        }
    }
    item->SetParent(MasterList);
    TFreeList<TSectionBase>::Add(std::move(item));
}

bool TCellBasic::CheckLastBottomMargin() {
    // Walks back from the last item. Absolutely positioned blocks are skipped, so the last other
    // block decides. A trailing non-block section ends the search with false.
    for (int i = Count() - 1; i >= 0; --i) {
        auto* block = dynamic_cast<TBlock*>((*this)[i]);
        if (block && block->Positioning == posAbsolute)
            continue;
        if (!block)
            return false;
        if (block->BottomAuto) {
            block->MargArray[MI(MarginBottom)] = 0;
            return true;
        }
        // A list item's last margin sits inside its own cell, so the check recurses there.
        if (auto* li = dynamic_cast<TBlockLI*>(block))
            return li->MyCell->CheckLastBottomMargin();
        return false;
    }
    return false;
}

// Each result is the largest over all children, not a sum. Children (50,200) and (80,120) give min
// 80 and max 200.
void TCellBasic::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    min = 0;
    max = 0;
    for (int i = 0; i < Count(); ++i) {
        int mn = 0, mx = 0;
        (*this)[i]->MinMaxWidth(canvas, mn, mx);
        min = std::max(min, mn);
        max = std::max(max, mx);
    }
}

// With prev, the search runs from the last child to the first. The first non-negative answer wins,
// and -1 means no child found the position.
int TCellBasic::FindDocPos(int sourcePos, bool prev) {
    if (prev) {
        for (int i = Count() - 1; i >= 0; --i) {
            const int r = (*this)[i]->FindDocPos(sourcePos, prev);
            if (r >= 0)
                return r;
        }
    } else {
        for (int i = 0; i < Count(); ++i) {
            const int r = (*this)[i]->FindDocPos(sourcePos, prev);
            if (r >= 0)
                return r;
        }
    }
    return -1;
}

void TCellBasic::FormTree(const std::string& indent, std::string& tree) {
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* item = (*this)[i];
        if (auto* block = dynamic_cast<TBlock*>(item)) {
            tree += indent + block->TagClass + "  " + std::to_string(block->MargArray[MI(MarginTop)]) + "  " +
                    std::to_string(block->MargArray[MI(MarginBottom)]) + "\r\n";
            block->MyCell->FormTree(indent + "   ", tree);
        } else if (auto* section = dynamic_cast<TSection*>(item)) {
            tree += indent + QString::fromStdU16String(section->BuffS.substr(0, 10)).toStdString() + "\r\n";
        } else {
            tree += indent + "----\r\n";
        }
    }
}

// A TCell points IMgr at its own manager. A TBlockCell leaves IMgr null until it is given one.
TCell::TCell(TSectionList* master) : TCellBasic(master) {
    IMgr = &OwnIMgr;
}

TCell::~TCell() = default;

TBlockCell::TBlockCell(TSectionList* master) : TCellBasic(master) {}

} // namespace kx
