// Inline images and the other floating objects of a text section: an object sits at a character
// position, takes its size from its attributes and style, and may float to the left or right edge.
// The builder records an IMG element here with all its attributes and style; fetching the picture,
// sizing and drawing are the layout's.
#pragma once

#include "html/HtmlUtil.h"
#include "html/StyleProps.h"

#include <memory>
#include <string>

namespace kx {

class TCellBasic;
class TGraphic;
class TImageFormControlObj;
class TSectionList;

enum HoverType { hvOff, hvOverUp, hvOverDown };

class TFloatingObj : public TIDObject {
public:
    TFloatingObj() = default;
    ~TFloatingObj() override = default;

    int Pos = 0;
    int ImageHeight = 0;
    int ImageWidth = 0;
    AlignmentType ObjAlign = ABottom;
    int Indent = 0;
    int HSpaceL = 0;
    int HSpaceR = 0;
    int VSpaceT = 0;
    int VSpaceB = 0;
    int SpecWidth = 0;
    int SpecHeight = 0;
    bool PercentWidth = false;
    bool PercentHeight = false;
    std::string ImageTitle;
    std::string Alt;
    bool ImageKnown = false;
    int DrawYY = 0;
    int DrawXX = 0;

    int GetYPosition() override { return DrawYY; }
    bool Floats() const { return ObjAlign == ALeft || ObjAlign == ARight; }

protected:
    // The ALIGN of an IMG or PANEL element: TOP, MIDDLE or ABSMIDDLE, LEFT, RIGHT; anything else
    // leaves the bottom alignment.
    static AlignmentType AlignFromText(const std::string& text);
    // The attributes images and panels read alike: ALIGN, HEIGHT, HSPACE (kept in hSpace until
    // SetSpaces) and VSPACE; false for any other attribute.
    bool ReadCommonAttribute(const TAttribute& a, bool& hSpaceGiven, int& hSpace);
    // The horizontal spaces from HSPACE, or 3 for a floating object without it; the space below
    // as the space above.
    void SetSpaces(bool hSpaceGiven, int hSpace);
};

class TImageObj : public TFloatingObj {
public:
    // From an IMG element at a character position.
    TImageObj(TSectionList* masterList, int position, TAttributeList& l);
    // A plain picture (the background or bullet of a block, cell or list item).
    TImageObj(TSectionList* masterList, const std::string& imageSource);
    ~TImageObj() override;

    HoverType HoverState = hvOff;
    bool HoverImage = false;
    int ObjHeight = 0;
    int ObjWidth = 0;
    std::string Source;
    bool NoBorder = false;
    TGraphic* Image = nullptr;
    TGraphic* OrigImage = nullptr;
    TBitmap* Mask = nullptr;
    TSectionList* ParentSectionList;
    Transparency Transparent = NotTransp;
    bool IsMap = false;
    bool UseMap = false;
    bool HasBlueBox = false;
    std::string MapName;
    TImageFormControlObj* MyFormControl = nullptr;
    TCellBasic* MyCell = nullptr;
    bool Swapped = false;
    bool Missing = false;

    // Applies the element's style: vertical alignment, float, title, margins as spaces, width and
    // height, and a CSS border in place of the link border.
    void ProcessProperties(TProperties& prop);
};

// The images and panels of one section in character order.
class TImageObjList : public TFreeList<TFloatingObj> {
public:
    TFloatingObj* FindImage(int posn) const;
    // Height with its spaces and the alignment of the object at the position; -1 when none.
    int GetHeightAt(int posn, AlignmentType& align, TFloatingObj*& flObj) const;
    // Width and spaces of the object at the position; -1 when none.
    int GetWidthAt(int posn, AlignmentType& align, int& hSpcL, int& hSpcR, TFloatingObj*& flObj) const;
    // Characters from the position to the next object (99999999 when none follows).
    int GetImageCountAt(int posn) const;
    // Every object after the position moves back by one.
    void Decrement(int n);
};

} // namespace kx
