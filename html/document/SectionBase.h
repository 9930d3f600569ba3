// The contract of every item of the document flow (blocks, tables, text sections, rules, page
// breaks): its place in the document, the heights and coordinates the layout gives it, and its
// passes (widths, layout, drawing, hit tests, search, position mapping) with the answers of an
// empty spacer, which finds nothing and draws nothing.
#pragma once

#include "html/text/HtmlUtil.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

namespace kx {

class IndentManager;
class TBlock;
class TCanvas;
class TImageFormControlObj;
class TSectionList;

// What a hit test found: a link, an image-type form control, a title.
enum guResultType : unsigned { guUrl = 1, guControl = 2, guTitle = 4 };
using TguResultSet = unsigned; // a set of guResultType bits

// What the page-break rules of a printed page make of a block or a table row: where the page ends,
// and whether the item is drawn on the page (false: it begins the next one).
struct TPageRule {
    int Bottom = 0;
    bool Drawn = true;
};

class TSectionBase : public TIDObject {
public:
    explicit TSectionBase(TSectionList* master);
    // A copy for another document root (printing lays out and draws a copy of the document).
    TSectionBase(TSectionList* aMasterList, const TSectionBase& t);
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
    // A copy of this section, of its own class, for another document root.
    virtual std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const;
    // Adds the selected part of the section to the root's selection buffer.
    virtual void CopyToClipboard() {}
    // Layout at a position and width; returns the section's height. x is the left edge available,
    // y the top, aWidth the width available from x, aHeight the height of an enclosing box (0 when
    // none), blHt a fallback height, xRef and yRef the origin of absolute positions; maxWidth
    // returns the width needed from x and curs advances by the section's length.
    virtual int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight,
                          int blHt, IndentManager& iMgr, int& maxWidth, int& curs);
    // Paints what falls into the rectangle; returns the y below the section.
    virtual int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef);
    // While printing the page aRect with the page ending at bottom: where the page must end for the
    // section's drawing to cut no line of text in two and to keep its page-break rules; bottom when
    // it may end there. A table asks this of its cells before it draws its rows.
    virtual int PageEndAbove(const TRect& aRect, int bottom);
    // The link, image-type form control and title at a point (a found link is a new target the
    // caller owns).
    virtual TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                                TImageFormControlObj*& formControl, std::string& aTitle);
    // The object (image, panel) at a point and the point relative to it.
    virtual bool PtInObject(int x, int y, TIDObject*& obj, int& ix, int& iy);
    // The document position a click at a point falls on; -1 when none.
    virtual int FindCursor(TCanvas& canvas, int x, int y, int& xr, int& yr, int& caretHt, bool& inText);
    // Where a text occurs from a document position on (backwards with FindStringR); -1 when not here.
    virtual int FindString(int from, const std::u16string& toFind, bool matchCase);
    virtual int FindStringR(int from, const std::u16string& toFind, bool matchCase);
    // The position in the HTML source of a document position; -1 when not here.
    virtual int FindSourcePos(int docPos);
    // The document position of a position in the HTML source; -1 when not here.
    virtual int FindDocPos(int sourcePos, bool prev);
    // Where a document position is drawn.
    virtual bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y);
    // The character (markers included) at a document position.
    virtual bool GetChAtPos(int pos, char16_t& ch, TIDObject*& obj);
    // The narrowest and the widest width the section can use.
    virtual void MinMaxWidth(TCanvas& canvas, int& min, int& max);
    // Appends the section to the root's list of sections by position.
    virtual void AddSectionsToList();
    void SetParent(TSectionList* list) { ParentSectionList = list; }
};

} // namespace kx
