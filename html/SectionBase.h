// The contract of every item of the document flow (blocks, tables, text sections, rules, page
// breaks): its place in the document, the heights and coordinates the layout gives it, and the
// three passes (widths, layout, drawing) with the answers of an empty spacer.
#pragma once

#include "html/HtmlUtil.h"
#include "platform/Geometry.h"

#include <string>

namespace kx {

class IndentManager;
class TBlock;
class TCanvas;
class TSectionList;

class TSectionBase : public TIDObject {
public:
    explicit TSectionBase(TSectionList* master);
    ~TSectionBase() override;
    TSectionBase(const TSectionBase&) = delete;
    TSectionBase& operator=(const TSectionBase&) = delete;

    TBlock* OwnerBlock = nullptr;    // set for text sections when their block sorts its content
    TSectionList* ParentSectionList; // the document root
    int SectionHeight = 0;           // height added to the flow
    int DrawHeight = 0;              // height covered when drawing
    int StartCurs = 0;               // document position of the first character
    int Len = 0;                     // document positions covered
    int ZIndex = 0;                  // stacking order inside the owning block
    int ContentTop = 999999999;      // y of the content
    int ContentBot = 0;              // y below the section, bottom margin included
    int ContentLeft = 0;             // x of the content's left edge
    int DrawTop = 0;                 // top of what is drawn
    int DrawBot = 0;                 // bottom of what is drawn
    int YDraw = 0;                   // y at which the section was laid out

    int GetYPosition() override { return ContentTop; }
    // Layout at a position and width; returns the section's height.
    virtual int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
                          int blHt, IndentManager& iMgr, int& maxWidth, int& curs);
    // Paints what falls into the rectangle; returns the y below the section.
    virtual int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef);
    // The narrowest and the widest width the section can use.
    virtual void MinMaxWidth(TCanvas& canvas, int& min, int& max);
    // The document position of a position in the HTML source; -1 when not here.
    virtual int FindDocPos(int sourcePos, bool prev);
    virtual bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y);
    void SetParent(TSectionList* list) { ParentSectionList = list; }
};

} // namespace kx
