/*
 * Turns an IMG element's attributes and style into an image object, and answers the layout's
 * questions about a section's floating objects by character position. The shared base decodes
 * ALIGN, HEIGHT, HSPACE and VSPACE for images and panels alike. HSPACE is held in the caller's
 * variables until every attribute is read, because its default depends on the final alignment;
 * SetSpaces then settles it. ProcessProperties runs after the constructor and lets style override
 * the attributes. The list methods find objects by Pos and shift positions when a character is
 * removed.
 */
#include "html/ImageObj.h"

#include "html/SectionList.h"
#include "html/StyleValues.h"

#include <cstdlib>

namespace kx {

AlignmentType TFloatingObj::AlignFromText(const std::string& text) {
    const std::string s = UpperAscii(text);
    if (s == "TOP")
        return ATop;
    if (s == "MIDDLE" || s == "ABSMIDDLE")
        return AMiddle;
    if (s == "LEFT")
        return ALeft;
    if (s == "RIGHT")
        return ARight;
    // Any other text, the empty string included, gives bottom alignment.
    return ABottom;
}

bool TFloatingObj::ReadCommonAttribute(const TAttribute& a, bool& hSpaceGiven, int& hSpace) {
    switch (a.Symbol) {
    case AlignSy:
        ObjAlign = AlignFromText(a.Text);
        return true;
    case HeightSy:
        // A percent HEIGHT counts only from 1 to 100, so "150%" leaves the earlier height. A pixel
        // height is raised to at least 1, so 0 becomes 1.
        if (a.Text.find('%') != std::string::npos) {
            if (a.IntValue >= 1 && a.IntValue <= 100) {
                SpecHeight = a.IntValue;
                PercentHeight = true;
            }
        } else {
            SpecHeight = std::max(1, a.IntValue);
        }
        return true;
    case HSpaceSy:
        hSpaceGiven = true;
        // Negative values count by their size, capped at 40: -50 gives 40.
        hSpace = std::min(40, std::abs(a.IntValue));
        return true;
    case VSpaceSy:
        VSpaceT = std::min(40, std::abs(a.IntValue));
        return true;
    default:
        return false;
    }
}

void TFloatingObj::SetSpaces(bool hSpaceGiven, int hSpace) {
    // ALIGN=LEFT without HSPACE gives 3 on each side, while an explicit HSPACE=0 gives 0 even for
    // a floating object.
    HSpaceL = hSpaceGiven ? hSpace : (Floats() ? 3 : 0);
    HSpaceR = HSpaceL;
    VSpaceB = VSpaceT;
}

TImageObj::TImageObj(TSectionList* masterList, int position, TAttributeList& l)
    : ParentSectionList(masterList) {
    Pos = position;
    ObjAlign = ABottom;
    bool hSpaceGiven = false;
    int hSpace = 0;
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        // Attributes the base consumed skip the image-specific switch.
        if (ReadCommonAttribute(a, hSpaceGiven, hSpace))
            continue;
        switch (a.Symbol) {
        case NameSy:
            if (ParentSectionList && !a.Text.empty())
                ParentSectionList->IDNameList.AddObject(a.Text, this);
            break;
        case SrcSy:
            Source = a.Text;
            break;
        case AltSy:
            Alt = a.Text;
            ImageTitle = a.Text;
            break;
        case BorderSy:
            // Only BORDER=0 drops the link border; any other value keeps it.
            NoBorder = a.IntValue == 0;
            break;
        case WidthSy:
            if (a.Text.find('%') != std::string::npos) {
                if (a.IntValue >= 1 && a.IntValue <= 100) {
                    SpecWidth = a.IntValue;
                    PercentWidth = true;
                }
            } else {
                // Unlike HEIGHT, a pixel width is kept as given, with no lower bound.
                SpecWidth = a.IntValue;
            }
            break;
        case TranspSy:
            Transparent = LLCorner;
            break;
        case IsMapSy:
            IsMap = true;
            break;
        case UseMapSy: {
            UseMap = true;
            // USEMAP="#map1" becomes "MAP1". A lone "#" is kept, because of the size check.
            MapName = UpperAscii(TrimAscii(a.Text));
            if (MapName.size() > 1 && MapName[0] == '#')
                MapName.erase(0, 1);
            break;
        }
        case ActiveSy:
            HoverImage = true;
            break;
        default:
            break;
        }
    }
    // TITLE is looked up after the loop, so it wins over ALT whatever the attribute order.
    if (const TAttribute* t = l.Find(TitleSy))
        ImageTitle = t->Text;
    if (const TAttribute* id = l.Find(IDSy); id && ParentSectionList && !id->Text.empty())
        ParentSectionList->IDNameList.AddObject(id->Text, this);
    // This runs after the loop, so ALIGN counts wherever it appears among the attributes.
    SetSpaces(hSpaceGiven, hSpace);
}

// A plain picture has no character position, no border and zero spaces.
TImageObj::TImageObj(TSectionList* masterList, const std::string& imageSource)
    : Source(imageSource), NoBorder(true), ParentSectionList(masterList) {
    ObjAlign = ABottom;
}

TImageObj::~TImageObj() = default;

void TImageObj::ProcessProperties(TProperties& prop) {
    AlignmentType align = ANone;
    if (prop.GetVertAlign(align))
        ObjAlign = align;
    // A CSS float gives 3 pixels on each side only when no right space was set yet.
    if (prop.GetFloat(align) && align != ANone) {
        ObjAlign = align;
        if (HSpaceR == 0) {
            HSpaceL = 3;
            HSpaceR = 3;
        }
    }
    // The style's title is used only when neither ALT nor TITLE gave one.
    if (ImageTitle.empty())
        ImageTitle = prop.PropTitle;

    TVMarginArray v;
    prop.GetVMarginArray(v);
    TMarginArray m{};
    // Margins resolve against 200 as the reference width and height. Any margin the style gives
    // (not IntNull) replaces the matching space.
    ConvInlineMargArray(v, 200, 200, prop.EmSize, prop.ExSize, m);
    if (m[MI(MarginLeft)] != IntNull)
        HSpaceL = m[MI(MarginLeft)];
    if (m[MI(MarginRight)] != IntNull)
        HSpaceR = m[MI(MarginRight)];
    if (m[MI(MarginTop)] != IntNull)
        VSpaceT = m[MI(MarginTop)];
    if (m[MI(MarginBottom)] != IntNull)
        VSpaceB = m[MI(MarginBottom)];

    // An auto size sets spec 0 and clears the percent flag. A percent is recovered from its value
    // against 200: "50%" converts to 100, and 100*100/200 gives 50. Anything else is taken as
    // pixels.
    auto size = [&](int index, int& spec, bool& percent) {
        if (m[MI(index)] == IntNull)
            return;
        percent = false;
        const TPropValue& value = v[MI(index)];
        if (m[MI(index)] == AutoIndicator) {
            spec = 0;
        } else if (value.IsText() && value.Text().find('%') != std::string::npos) {
            percent = true;
            spec = m[MI(index)] * 100 / 200;
        } else {
            spec = m[MI(index)];
        }
    };
    size(Width, SpecWidth, PercentWidth);
    size(Height, SpecHeight, PercentHeight);

    if (prop.GetVertAlign(align))
        ObjAlign = align;
    if (prop.GetFloat(align) && align != ANone)
        ObjAlign = align;
    if (prop.BorderStyleNotBlank())
        NoBorder = true;
}

// ---------------------------------------------------------------------------------------------
// TImageObjList

TFloatingObj* TImageObjList::FindImage(int posn) const {
    // Returns the first object at exactly that position, or nullptr.
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos == posn)
            return (*this)[i];
    return nullptr;
}

int TImageObjList::GetHeightAt(int posn, AlignmentType& align, TFloatingObj*& flObj) const {
    flObj = FindImage(posn);
    if (!flObj)
        return -1;
    align = flObj->ObjAlign;
    // The height includes the space above and below. GetWidthAt instead returns the bare width and
    // hands back the horizontal spaces separately.
    return flObj->ImageHeight + flObj->VSpaceT + flObj->VSpaceB;
}

int TImageObjList::GetWidthAt(int posn, AlignmentType& align, int& hSpcL, int& hSpcR,
                              TFloatingObj*& flObj) const {
    flObj = FindImage(posn);
    if (!flObj)
        return -1;
    align = flObj->ObjAlign;
    hSpcL = flObj->HSpaceL;
    hSpcR = flObj->HSpaceR;
    return flObj->ImageWidth;
}

int TImageObjList::GetImageCountAt(int posn) const {
    // Relies on the character order: with objects at 5 and 12, position 7 gives 5, and an object
    // at the position itself gives 0.
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos >= posn)
            return (*this)[i]->Pos - posn;
    return 99999999;
}

void TImageObjList::Decrement(int n) {
    // Called after character n is removed; an object at n itself keeps its position.
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos > n)
            --(*this)[i]->Pos;
}

} // namespace kx
