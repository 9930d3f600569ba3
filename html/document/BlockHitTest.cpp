// What a block answers about points and positions: nothing while it is not displayed, its
// content in stacking order (the topmost first) for points, and its content cell for the rest.
#include "html/document/Block.h"
#include "html/document/SectionList.h"

namespace kx {

bool TBlock::PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy) {
    if (DisplayNone)
        return false;
    for (auto it = DrawList.rbegin(); it != DrawList.rend(); ++it) {
        TSectionBase* s = *it;
        if (y >= s->DrawTop && y < s->DrawBot && s->PtInObject(x, y, obj, ix, iy))
            return true;
    }
    return false;
}

int TBlock::FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText) {
    if (DisplayNone)
        return -1;
    for (auto it = DrawList.rbegin(); it != DrawList.rend(); ++it) {
        TSectionBase* s = *it;
        if (y >= s->DrawTop && y < s->DrawBot) {
            const int r = s->FindCursor(canvas, x, y, xr, yr, caretHt, inText);
            if (r >= 0)
                return r;
        }
    }
    return -1;
}

int TBlock::FindString(int from, const std::u16string& toFind, bool matchCase) {
    return DisplayNone ? -1 : MyCell->FindString(from, toFind, matchCase);
}

int TBlock::FindStringR(int from, const std::u16string& toFind, bool matchCase) {
    return DisplayNone ? -1 : MyCell->FindStringR(from, toFind, matchCase);
}

int TBlock::FindSourcePos(int docPos) {
    return DisplayNone ? -1 : MyCell->FindSourcePos(docPos);
}

int TBlock::FindDocPos(int sourcePos, bool prev) {
    return DisplayNone ? -1 : MyCell->FindDocPos(sourcePos, prev);
}

bool TBlock::CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) {
    return !DisplayNone && MyCell->CursorToXY(canvas, cursor, x, y);
}

bool TBlock::GetChAtPos(int pos, char16_t& ch, TIDObject*& obj) {
    return !DisplayNone && MyCell->GetChAtPos(pos, ch, obj);
}

void TBlock::CopyToClipboard() {
    if (DisplayNone)
        return;
    MyCell->CopyToClipboard();
    // A paragraph that ends inside the selection ends its line.
    TSectionList* root = ParentSectionList;
    if (root && root->CB && TagClass.rfind("p.", 0) == 0 && MyCell->StartCurs + MyCell->Len < root->SelE)
        root->CB->AddTextCR(u"", 0);
}

} // namespace kx
