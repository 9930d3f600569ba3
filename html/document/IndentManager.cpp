/*
 * Adds the area a floating object or block covers at the left or right edge to the records kept
 * for the cell, and tells how far a line must drop to clear those areas.
 */
#include "html/document/IndentManager.h"

#include "html/document/ImageObj.h"

#include <algorithm>

namespace kx {

void IndentManager::Update(int y, TFloatingObj* obj) {
    if (!obj)
        return;
    // The space taken is the image plus its margins on both sides. For HSpaceL 5, a width of 100
    // and HSpaceR 5, it is 110.
    const int w = obj->HSpaceL + obj->ImageWidth + obj->HSpaceR;
    const int bottom = y + obj->ImageHeight + obj->VSpaceT + obj->VSpaceB;
    if (obj->ObjAlign == ALeft) {
        const int e = LeftIndent(y);
        obj->Indent = e + obj->HSpaceL - LfEdge;
        L.Add(std::make_unique<IndentRec>(IndentRec{e + w - LfEdge, y, bottom, nullptr}));
    } else if (obj->ObjAlign == ARight) {
        const int e = RightSide(y);
        // Right records hold x relative to the left edge, as RightSide reads them.
        R.Add(std::make_unique<IndentRec>(IndentRec{e - w - LfEdge, y, bottom, nullptr}));
        // With e 500, w 110 and HSpaceL 5, Indent is 395.
        obj->Indent = e + obj->HSpaceL - w;
    }
}

void IndentManager::UpdateBlock(int y, int x, int h, AlignmentType align) {
    if (align == ALeft)
        L.Add(std::make_unique<IndentRec>(IndentRec{x - LfEdge, y, y + h, nullptr}));
    else if (align == ARight)
        R.Add(std::make_unique<IndentRec>(IndentRec{RightSide(y) - x - LfEdge, y, y + h, nullptr}));
}

int IndentManager::GetClearSpace(ClearAttrType clear, int y) const {
    int cl = 0, cr = 0;
    GetClearY(cl, cr);
    switch (clear) {
    case clLeft:
        // This is one less than the distance from y to the bottom and is never negative. For a
        // lowest bottom of 120 and y 100, the space is 19.
        return std::max(0, cl - y - 1);
    case clRight:
        return std::max(0, cr - y - 1);
    case clAll:
        return std::max({0, cl - y - 1, cr - y - 1});
    default:
        return 0;
    }
}

} // namespace kx
