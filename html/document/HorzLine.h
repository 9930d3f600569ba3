// The small section kinds of the text flow: the rule of an HR element and a forced page break.
#pragma once

#include "html/document/SectionBase.h"
#include "html/styles/AttributeList.h"
#include "html/styles/StyleProps.h"

namespace kx {

class THorzLine : public TSectionBase {
public:
    // Reads SIZE, WIDTH, COLOR, ALIGN and NOSHADE; the width and thickness also go into the
    // element's properties, which the rule's block sizes and places itself by.
    THorzLine(TSectionList* aMasterList, TAttributeList& l, TProperties& prop);
    THorzLine(TSectionList* aMasterList, const THorzLine& t);
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // Adds a line end to the selection text.
    void CopyToClipboard() override;
    // The rule spans the width available from x that the floats leave free.
    int DrawLogic(TCanvas& canvas, int x, int y, int xRef, int yRef, int aWidth, int aHeight, int blHt,
                  IndentManager& iMgr, int& maxWidth, int& curs) override;
    // A sunken frame, or a bar in the rule's colour.
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    int VSize = 2; // thickness in pixels
    TColor Color = clNone;
    JustifyType Align = JustifyType::Centered;
    bool NoShade = false;
    int Width = 0;  // after layout
    int Indent = 0; // after layout
};

// A forced page break (the PAGE element); it takes no room.
class TPage : public TSectionBase {
public:
    using TSectionBase::TSectionBase;
    std::unique_ptr<TSectionBase> Clone(TSectionList* aMasterList) const override;
    // While printing, the page ends here (unless the break is within 5 units of the page top).
    int Draw1(TCanvas& canvas, const TRect& aRect, IndentManager& iMgr, int x, int xRef, int yRef) override;
    int PageEndAbove(const TRect& aRect, int bottom) override;
};

} // namespace kx
