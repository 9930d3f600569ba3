/*
 * Cells own their sections in order and pass each document operation on to them. Layout stacks the
 * sections from y, adding up height and cursor positions. Drawing walks every section, or, while
 * the root is printing, asks a draw index to find only the sections that can reach the page band;
 * that index is rebuilt once per layout cycle. Hit tests ask the first section whose drawn extent
 * holds y. TCell sets up its own indent manager around layout and drawing, while TBlockCell does
 * not set IMgr itself. Layout has to run first, because drawing and hit tests read DrawTop,
 * DrawBot, StartCurs and Len, which layout sets.
 */
#include "html/document/Cell.h"

#include "html/document/Block.h"
#include "html/document/Section.h"
#include "html/document/SectionList.h"

#include <QString>
#include <algorithm>

namespace kx {

TCellBasic::TCellBasic(TSectionList* master) : MasterList(master) {}

// Each clone goes through Add, so it gets master as its parent, and a clone still collecting text
// is finished or dropped there.
TCellBasic::TCellBasic(TSectionList* master, const TCellBasic& cell)
    : MasterList(master), OwnerTag(cell.OwnerTag) {
    for (int i = 0; i < cell.Count(); ++i)
        Add(cell[i]->Clone(master));
}

TCellBasic::~TCellBasic() = default;

void TCellBasic::Add(std::unique_ptr<TSectionBase> item) {
    // A null item is ignored.
    if (!item)
        return;
    // Only a text section that is still collecting is finished and checked; every other kind is
    // added as it is.
    if (auto* section = dynamic_cast<TSection*>(item.get()); section && section->Collecting()) {
        section->ProcessText();
        // For example, a section whose ProcessText leaves Len 0, with no anchor name and clear
        // none, gets CheckFree and is destroyed when item goes out of scope.
        if (section->Len == 0 && !dynamic_cast<TPreFormated*>(section) && !section->AnchorName &&
            section->ClearAttr == clrNone) {
            section->CheckFree();
            return; // dropped
        }
    }
    // The parent is set to the root before ownership moves into the list.
    item->SetParent(MasterList);
    TFreeList<TSectionBase>::Add(std::move(item));
}

bool TCellBasic::CheckLastBottomMargin() {
    // The search runs from the last section backward; absolutely positioned blocks are skipped, so
    // the last other section decides.
    for (int i = Count() - 1; i >= 0; --i) {
        auto* block = dynamic_cast<TBlock*>((*this)[i]);
        if (block && block->Positioning == posAbsolute)
            continue;
        // A last section that is not a block, such as text, ends the search with false.
        if (!block)
            return false;
        if (block->BottomAuto) {
            block->MargArray[MI(MarginBottom)] = 0;
            return true;
        }
        // A list item with a fixed bottom margin passes the question to its own content.
        if (auto* li = dynamic_cast<TBlockLI*>(block))
            return li->MyCell->CheckLastBottomMargin();
        return false;
    }
    return false;
}

int TCellBasic::DoLogic(TCanvas& canvas, int y, int width, int aHeight, int blHt, int& scrollWidth,
                        int& curs) {
    // LayoutY and StartCurs are recorded for the Len computed below and for TCell's float height.
    LayoutY = y;
    StartCurs = curs;
    scrollWidth = 0;
    int h = 0;
    for (int i = 0; i < Count(); ++i) {
        int sw = 0;
        // Absolute positions inside a cell of its own are measured from (1000, 1000).
        h += (*this)[i]->DrawLogic(canvas, 0, y + h, 1000, 1000, width, aHeight, blHt, *IMgr, sw, curs);
        // scrollWidth is the widest of the sections: widths 300, 520 and 410 give 520.
        scrollWidth = std::max(scrollWidth, sw);
    }
    // Len is the number of positions consumed: curs 100 before and 160 after gives 60.
    Len = curs - StartCurs;
    return h;
}

int TCellBasic::Draw(TCanvas& canvas, const TRect& aRect, int /*clipWidth*/, int x, int y, int xRef,
                     int yRef) {
    int result = y;
    // Without a root, or when not printing, every section is drawn; the result is the last Draw1
    // value, or y for an empty cell.
    if (!MasterList || !MasterList->Printing) {
        for (int i = 0; i < Count(); ++i)
            result = (*this)[i]->Draw1(canvas, aRect, *IMgr, x, xRef, yRef);
        return result;
    }
    // A page of a long cell: the sections that cannot reach it would do nothing.
    int last = -1;
    // The band is aRect moved into document y by YOff. last starts at -1, so for an empty cell it
    // equals Count() - 1 and the extra call below is skipped.
    IndexedSections().ForEach(Count(), aRect.Top + MasterList->YOff, aRect.Bottom + MasterList->YOff,
                              [&](int i) {
                                  result = (*this)[i]->Draw1(canvas, aRect, *IMgr, x, xRef, yRef);
                                  last = i;
                              });
    // The result is the last section's, which draws nothing where it cannot reach.
    if (last != Count() - 1)
        result = (*this)[Count() - 1]->Draw1(canvas, aRect, *IMgr, x, xRef, yRef);
    return result;
}

const TDrawIndex& TCellBasic::IndexedSections() {
    // The index is stamped with the root's CycleNumber, so every page of one layout reuses it and
    // a new layout rebuilds it; MasterList must be set.
    const int layout = MasterList->CycleNumber;
    if (!FDrawIndex.BuiltFor(layout))
        FDrawIndex.Build(
            Count(), [this](int i) { return TDrawIndex::ReachOf(*(*this)[i]); }, layout);
    return FDrawIndex;
}

int TCellBasic::PageEndAbove(const TRect& aRect, int bottom) {
    // Each reaching section can only lower end: a bottom of 1000 and answers of 1000 and 940 give
    // 940. Without a root, bottom is returned as it is.
    int end = bottom;
    if (MasterList)
        IndexedSections().ForEach(Count(), aRect.Top + MasterList->YOff, bottom, [&](int i) {
            end = std::min(end, (*this)[i]->PageEndAbove(aRect, bottom));
        });
    return end;
}

TguResultSet TCellBasic::GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                TImageFormControlObj*& formControl, std::string& aTitle) {
    // Outputs are cleared first, so a result of 0 leaves no stale target or control.
    urlTarg.reset();
    formControl = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = (*this)[i];
        // Only sections whose half-open drawn extent DrawTop..DrawBot holds y are asked, and the
        // first non-zero answer wins.
        if (y >= s->DrawTop && y < s->DrawBot) {
            const TguResultSet r = s->GetURL(canvas, x, y, urlTarg, formControl, aTitle);
            if (r != 0)
                return r;
        }
    }
    return 0;
}

bool TCellBasic::PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) {
    // Only obj is cleared; ix and iy are left as they were unless a section sets them.
    obj = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = (*this)[i];
        if (y >= s->DrawTop && y < s->DrawBot && s->PtInObject(x, y, obj, ix, iy))
            return true;
    }
    return false;
}

int TCellBasic::FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) {
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = (*this)[i];
        if (y >= s->DrawTop && y < s->DrawBot) {
            const int r = s->FindCursor(canvas, x, y, xr, yr, caretHt, inText);
            // A negative answer means the section found no position, so the search goes on.
            if (r >= 0)
                return r;
        }
    }
    return -1;
}

int TCellBasic::FindString(int from, const std::u16string& toFind, bool matchCase) {
    for (int i = 0; i < Count(); ++i) {
        const int r = (*this)[i]->FindString(from, toFind, matchCase);
        if (r >= 0)
            return r;
    }
    return -1;
}

int TCellBasic::FindStringR(int from, const std::u16string& toFind, bool matchCase) {
    for (int i = Count() - 1; i >= 0; --i) {
        const int r = (*this)[i]->FindStringR(from, toFind, matchCase);
        if (r >= 0)
            return r;
    }
    return -1;
}

int TCellBasic::FindSourcePos(int docPos) {
    for (int i = 0; i < Count(); ++i) {
        const int r = (*this)[i]->FindSourcePos(docPos);
        if (r >= 0)
            return r;
    }
    return -1;
}

bool TCellBasic::CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) {
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->CursorToXY(canvas, cursor, x, y))
            return true;
    return false;
}

bool TCellBasic::GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) {
    // Positions outside StartCurs..StartCurs+Len, both ends included, are rejected without asking
    // any section.
    if (pos < StartCurs || pos > StartCurs + Len)
        return false;
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->GetChAtPos(pos, ch, obj))
            return true;
    return false;
}

void TCellBasic::CopyToClipboard() {
    // Without a root there is no selection, so nothing is copied.
    const int selS = MasterList ? MasterList->SelB : 0;
    const int selE = MasterList ? MasterList->SelE : 0;
    if (selS >= selE)
        return;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = (*this)[i];
        // The walk relies on sections lying in cursor order. With a selection of 50..80, a section
        // at 10..40 is skipped, one at 40..60 copies, and one starting at 90 stops the loop.
        if (s->StartCurs + s->Len <= selS)
            continue;
        if (s->StartCurs >= selE)
            break;
        s->CopyToClipboard();
    }
}

void TCellBasic::AddSectionsToList() {
    for (int i = 0; i < Count(); ++i)
        (*this)[i]->AddSectionsToList();
}

void TCellBasic::MinMaxWidth(TCanvas& canvas, int& min, int& max) {
    // Sections stack vertically, so the cell needs the largest of each: (120, 300) and (80, 450)
    // give (120, 450).
    min = 0;
    max = 0;
    for (int i = 0; i < Count(); ++i) {
        int mn = 0, mx = 0;
        (*this)[i]->MinMaxWidth(canvas, mn, mx);
        min = std::max(min, mn);
        max = std::max(max, mx);
    }
}

int TCellBasic::FindDocPos(int sourcePos, bool prev) {
    if (prev) {
        // When prev is set, the search runs from the last section backward and the first hit is
        // taken.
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
        // A block's own cell is dumped under it, indented three more spaces.
        if (auto* block = dynamic_cast<TBlock*>(item)) {
            tree += indent + block->TagClass + "  " + std::to_string(block->MargArray[MI(MarginTop)]) + "  " +
                    std::to_string(block->MargArray[MI(MarginBottom)]) + "\r\n";
            block->MyCell->FormTree(indent + "   ", tree);
        } else if (auto* section = dynamic_cast<TSection*>(item)) {
            // The first ten UTF-16 units are converted through QString into the std::string.
            tree += indent + QString::fromStdU16String(section->BuffS.substr(0, 10)).toStdString() + "\r\n";
        } else {
            tree += indent + "----\r\n";
        }
    }
}

TCell::TCell(TSectionList* master) : TCellBasic(master) {
    // IMgr points at the cell's own manager, so the cell's sections lay out and draw against it.
    IMgr = &OwnIMgr;
}

TCell::TCell(TSectionList* master, const TCell& cell) : TCellBasic(master, cell) {
    IMgr = &OwnIMgr;
}

TCell::~TCell() = default;

int TCell::DoLogic(TCanvas& canvas, int y, int width, int aHeight, int blHt, int& scrollWidth, int& curs) {
    // The manager's previous CurrentID is restored after layout.
    const void* savedID = OwnIMgr.CurrentID;
    OwnIMgr.Clear();
    OwnIMgr.Reset(0, width);
    OwnIMgr.Width = width;
    OwnIMgr.CurrentID = this;
    // The left and right edges are set at 0 and width from y, and freed once the sections are laid
    // out.
    const int lr = OwnIMgr.SetLeftIndent(0, y);
    const int rr = OwnIMgr.SetRightIndent(width, y);
    const int h = TCellBasic::DoLogic(canvas, y, width, aHeight, blHt, scrollWidth, curs);
    OwnIMgr.FreeLeftIndentRec(lr);
    OwnIMgr.FreeRightIndentRec(rr);
    OwnIMgr.CurrentID = savedID;
    // Floats can hang below the text: sections 200 tall from LayoutY 100, with an image bottom at
    // 380, give max(200, 280) = 280.
    return std::max(h, OwnIMgr.ImageBottom() - LayoutY);
}

int TCell::Draw(TCanvas& canvas, const TRect& aRect, int clipWidth, int x, int y, int xRef, int yRef) {
    // The manager is moved to x with the same width layout used.
    OwnIMgr.Reset(x, x + OwnIMgr.Width);
    OwnIMgr.ClipWidth = clipWidth;
    DrawYY = y;
    return TCellBasic::Draw(canvas, aRect, clipWidth, x, y, xRef, yRef);
}

TBlockCell::TBlockCell(TSectionList* master) : TCellBasic(master) {}

TBlockCell::TBlockCell(TSectionList* master, const TBlockCell& cell) : TCellBasic(master, cell) {}

int TBlockCell::DoLogicX(TCanvas& canvas, int x, int y, int xRef, int yRef, int width, int aHeight, int blHt,
                         int& scrollWidth, int& curs) {
    LayoutY = y;
    StartCurs = curs;
    scrollWidth = 0;
    tcContentBot = 0;
    // tcDrawTop starts high so the first section's DrawTop replaces it.
    tcDrawTop = 990000;
    tcDrawBot = 0;
    int h = 0;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = (*this)[i];
        int sw = 0;
        h += s->DrawLogic(canvas, x, y + h, xRef, yRef, width, aHeight, blHt, *IMgr, sw, curs);
        scrollWidth = std::max(scrollWidth, sw);
        const auto* block = dynamic_cast<const TBlock*>(s);
        // Absolutely positioned blocks do not count toward the content bottom, but they do widen
        // the drawn extent below.
        if (!block || block->Positioning != posAbsolute)
            tcContentBot = std::max(tcContentBot, s->ContentBot);
        tcDrawTop = std::min(tcDrawTop, s->DrawTop);
        tcDrawBot = std::max(tcDrawBot, s->DrawBot);
    }
    Len = curs - StartCurs;
    // CellHeight keeps the same height that is returned.
    CellHeight = h;
    return h;
}

} // namespace kx
