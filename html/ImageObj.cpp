#include "html/ImageObj.h"

#include "html/FontObj.h"
#include "html/HtmlDrawing.h"
#include "html/PanelObj.h"
#include "html/SectionList.h"
#include "html/StyleValues.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiConstants.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

TFloatingObj::TFloatingObj(const TFloatingObj& t)
    : TIDObject(t), Pos(t.Pos), ImageHeight(t.ImageHeight), ImageWidth(t.ImageWidth), ObjAlign(t.ObjAlign),
      Indent(t.Indent), HSpaceL(t.HSpaceL), HSpaceR(t.HSpaceR), VSpaceT(t.VSpaceT), VSpaceB(t.VSpaceB) {}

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
    return ABottom;
}

bool TFloatingObj::ReadCommonAttribute(const TAttribute& a, bool& hSpaceGiven, int& hSpace) {
    switch (a.Symbol) {
    case AlignSy:
        ObjAlign = AlignFromText(a.Text);
        return true;
    case HeightSy:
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
            NoBorder = a.IntValue == 0;
            break;
        case WidthSy:
            if (a.Text.find('%') != std::string::npos) {
                if (a.IntValue >= 1 && a.IntValue <= 100) {
                    SpecWidth = a.IntValue;
                    PercentWidth = true;
                }
            } else {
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
    if (const TAttribute* t = l.Find(TitleSy))
        ImageTitle = t->Text;
    if (const TAttribute* id = l.Find(IDSy); id && ParentSectionList && !id->Text.empty())
        ParentSectionList->IDNameList.AddObject(id->Text, this);
    SetSpaces(hSpaceGiven, hSpace);
}

TImageObj::TImageObj(TSectionList* masterList, const std::string& imageSource)
    : Source(imageSource), NoBorder(true), ParentSectionList(masterList) {
    ObjAlign = ABottom;
}

TImageObj::TImageObj(TSectionList* masterList, const TImageObj& t)
    : TFloatingObj(t), ObjHeight(t.ObjHeight), ObjWidth(t.ObjWidth), NoBorder(t.NoBorder), Image(t.Image),
      Mask(t.Mask), ParentSectionList(masterList), Transparent(t.Transparent), IsMap(t.IsMap) {
    ImageKnown = t.ImageKnown;
    SpecHeight = t.SpecHeight;
    SpecWidth = t.SpecWidth;
    PercentHeight = t.PercentHeight;
    PercentWidth = t.PercentWidth;
    Alt = t.Alt;
}

TImageObj::~TImageObj() = default;

std::unique_ptr<TFloatingObj> TImageObj::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TImageObj>(aMasterList, *this);
}

namespace {

// The size of the picture drawn until the image is there.
constexpr int PlaceholderSize = 24;

// Proportional sizes multiply before they divide.
int Proportional(int value, int num, int den) {
    return den > 0 ? static_cast<int>(std::int64_t(value) * num / den) : value;
}

} // namespace

void TImageObj::DrawLogic(TSectionList* /*root*/, TCanvas& canvas, TFontObj* fo, int availableWidth,
                          int availableHeight) {
    const TGraphic* picture = Image ? Image : &DefBitMap();
    const bool placeholder = picture == &DefBitMap() || picture == &ErrorBitMap();
    const int natW = picture->Width(), natH = picture->Height();
    if (!ImageKnown || PercentWidth || PercentHeight) {
        int w = natW, h = natH;
        if (PercentWidth) {
            w = availableWidth * SpecWidth / 100;
            if (SpecHeight == 0)
                h = Proportional(w, natH, natW);
            else
                h = PercentHeight ? availableHeight * SpecHeight / 100 : SpecHeight;
        } else if (PercentHeight) {
            h = availableHeight * SpecHeight / 100;
            w = SpecWidth > 0 ? SpecWidth : Proportional(h, natW, natH);
        } else if (SpecWidth > 0 && SpecHeight > 0) {
            w = SpecWidth;
            h = SpecHeight;
            ImageKnown = true;
        } else if (SpecHeight > 0) {
            h = SpecHeight;
            w = Proportional(h, natW, natH);
            ImageKnown = !placeholder;
        } else if (SpecWidth > 0) {
            w = SpecWidth;
            h = Proportional(w, natH, natW);
            ImageKnown = !placeholder;
        } else {
            ImageKnown = !placeholder;
        }
        if (placeholder && !ImageKnown) {
            // Room for the icon and the alternative text in small print.
            const TFont saved = canvas.Font;
            TFont small;
            small.SetName("Arial");
            small.SetSize(8);
            canvas.Font = small;
            const QString alt = QString::fromStdString(Alt);
            w = std::max(w, alt.isEmpty() ? PlaceholderSize : canvas.TextWidth(alt) + 2 + PlaceholderSize);
            h = std::max({h, PlaceholderSize, alt.isEmpty() ? 0 : canvas.TextHeight(alt)});
            canvas.Font = saved;
        }
        ObjWidth = std::max(0, w);
        ObjHeight = std::max(0, h);
    }
    ImageWidth = ObjWidth;
    ImageHeight = ObjHeight;
    HasBlueBox = !NoBorder && fo && !fo->UrlTarget.Url.empty();
    if (HasBlueBox) {
        ImageWidth += 2;
        ImageHeight += 2;
    }
}

void TImageObj::Draw(TCanvas& canvas, int x, int topY, int yBaseline, TFontObj* fo) {
    const int yOff = ParentSectionList ? ParentSectionList->YOff : 0;
    const int t = topY - yOff;
    const int l = yBaseline - yOff;
    int top = t + VSpaceT;
    switch (ObjAlign) {
    case AMiddle:
        top = fo ? l + fo->Descent - fo->tmHeight / 2 - (ImageHeight + VSpaceB - VSpaceT) / 2
                 : l - (ImageHeight + VSpaceB - VSpaceT) / 2;
        break;
    case ABaseline:
    case ABottom:
        top = l - ImageHeight - VSpaceB;
        break;
    default:
        break;
    }
    DrawXX = x;
    if (HasBlueBox) {
        ++DrawXX;
        ++top;
    }
    DrawYY = top + yOff;
    if (ObjWidth >= PlaceholderSize && ObjHeight >= PlaceholderSize)
        canvas.Draw(DrawXX + 4, top + 4, DefBitMap());
    if (ParentSectionList && !HasBlueBox)
        RaisedRect(*ParentSectionList, canvas, DrawXX, top, DrawXX + ObjWidth - 1, top + ObjHeight - 1, false,
                   1);
    if (HasBlueBox) {
        const TPen savedPen = canvas.Pen;
        const TBrushStyle savedBrush = canvas.Brush.Style();
        canvas.Pen.SetColor(fo ? fo->TheFont->Color() : clBlue);
        canvas.Brush.SetStyle(bsClear);
        canvas.Rectangle(x, top - 1, x + ImageWidth, top - 1 + ImageHeight);
        canvas.Brush.SetStyle(savedBrush);
        canvas.Pen = savedPen;
    }
    canvas.SetTextAlign(TA_LEFT | TA_TOP);
}

void TImageObj::ProcessProperties(TProperties& prop) {
    AlignmentType align = ANone;
    if (prop.GetVertAlign(align))
        ObjAlign = align;
    if (prop.GetFloat(align) && align != ANone) {
        ObjAlign = align;
        if (HSpaceR == 0) {
            HSpaceL = 3;
            HSpaceR = 3;
        }
    }
    if (ImageTitle.empty())
        ImageTitle = prop.PropTitle;

    TVMarginArray v;
    prop.GetVMarginArray(v);
    TMarginArray m{};
    ConvInlineMargArray(v, 200, 200, prop.EmSize, prop.ExSize, m);
    if (m[MI(MarginLeft)] != IntNull)
        HSpaceL = m[MI(MarginLeft)];
    if (m[MI(MarginRight)] != IntNull)
        HSpaceR = m[MI(MarginRight)];
    if (m[MI(MarginTop)] != IntNull)
        VSpaceT = m[MI(MarginTop)];
    if (m[MI(MarginBottom)] != IntNull)
        VSpaceB = m[MI(MarginBottom)];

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

TImageObjList::TImageObjList(TSectionList* aMasterList, const TImageObjList& source) {
    for (int i = 0; i < source.Count(); ++i)
        Add(source[i]->Clone(aMasterList));
}

TFloatingObj* TImageObjList::FindImage(int posn) const {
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
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos >= posn)
            return (*this)[i]->Pos - posn;
    return 99999999;
}

void TImageObjList::Decrement(int n) {
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos > n)
            --(*this)[i]->Pos;
}

} // namespace kx
