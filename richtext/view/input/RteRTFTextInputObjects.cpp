// Objects put into the text by the editing engine: a new entry typed at the cursor as an object
// character (shrunk to the page's text area first) or anchored to a paragraph, and the two slots
// through which the engine drives the sizing frame of its object environment.
#include "richtext/view/input/RteFrameObject.h"
#include "richtext/view/input/RteObjectEnv.h"
#include "richtext/view/input/RteRTFTextInput.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Arith.h"
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// b * num / den rounded, for sizes; den is never 0 here.
int Scaled(int b, int num, int den) {
    return int(std::lround(double(b) * num / den));
}

std::int16_t PixelSize(int twips, int ppi) {
    return std::int16_t(std::clamp(MulDiv(twips, std::max(ppi, 1), 1440), 0, 0x7FFF));
}

} // namespace

TTextObj* TRteRTFTextInput::SetObject(int& number, TComponent* obj, int width, int height) {
    if (!obj)
        return nullptr;
    auto* base = dynamic_cast<TRteObjectBase*>(obj);
    if (!base)
        throw Exception(RteString(56521));
    TTextObj* entry = TxtObjAdd(base);
    if (!entry)
        return nullptr;
    base->TextObj = entry;
    auto* object = dynamic_cast<TRteObject*>(base);
    if (object) {
        object->RTFEngine = this;
        // An object that shows the text's font takes the writing attribute's.
        if (object->GetParentFont() && Canvas()) {
            SetCanvasAttr(&ActAttr, nullptr);
            object->SetFont(Canvas()->Font);
        }
    }
    entry->WidthTW = width;
    entry->HeightTW = height;
    TxtObjBounds(entry);
    number = entry->Number;
    if (object) {
        object->SetWidthTW(entry->WidthTW);
        object->SetHeightTW(entry->HeightTW);
    }
    const bool field = dynamic_cast<TRteObjectField*>(base) != nullptr;
    if (!ObjectEnv || field) {
        entry->Anchor = rteotChar;
    } else {
        entry->Anchor = ObjectEnv->PositionedInsert ? rteotPar : rteotChar;
        entry->Wrap = ObjectEnv->WrapMode;
    }
    if (entry->Anchor == rteotChar) {
        InsertTxtObject(entry);
        entry->WidthPx = ActAttr.Width;
        entry->HeightPx = ActAttr.Height;
    } else {
        entry->XOffset = ObjectEnv->InsertX;
        entry->YOffset = ObjectEnv->InsertY;
        InsertTxtObjectAtPar(entry, CPPar);
    }
    return entry;
}

void TRteRTFTextInput::InsertTxtObject(TTextObj* entry) {
    if (!entry)
        return;
    entry->Anchor = rteotChar;
    TValueScope<bool> special(FInsertingSpecial, true);
    struct TReset {
        TAttr& A;
        ~TReset() {
            A.ObjectNo = 0;
            A.Style.Exclude(afsIsObject);
        }
    } reset{ActAttr};
    ActAttr.ObjectNo = entry->Number;
    // The object never outgrows the page's text area: too wide, it takes the area's width, then
    // too high, its height, keeping its proportions. A page without room or an object without a
    // size is left as it is.
    const TTextHeader& h = *Header();
    const int roomWidth = h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin();
    if (roomWidth > 0 && entry->WidthTW > roomWidth) {
        entry->HeightTW = Scaled(entry->HeightTW, roomWidth, entry->WidthTW);
        entry->WidthTW = roomWidth;
    }
    const int roomHeight = h.GetPageHeight() - h.GetTopMargin() - h.GetBottomMargin();
    if (roomHeight > 0 && entry->HeightTW > roomHeight) {
        entry->WidthTW = Scaled(entry->WidthTW, roomHeight, entry->HeightTW);
        entry->HeightTW = roomHeight;
    }
    ActAttr.Width = PixelSize(entry->WidthTW, h.XPixelsPerInch);
    ActAttr.Height = PixelSize(entry->HeightTW, h.YPixelsPerInch);
    ActAttr.Style.Include(afsIsObject);
    ActAttr.Style.Exclude(afsIsInsertpoint);
    ActAttr.Style.Exclude(afsAutomatic);
    ActAttr.Style.Exclude(afsBookmark);
    input(std::u32string(1, RteObjectChar));
}

void TRteRTFTextInput::InsertTxtObjectAtPar(TTextObj* entry, TParagraph* par) {
    if (!entry || !par)
        return;
    entry->Anchor = rteotPar;
    entry->Part = WorkOn;
    int index = 0;
    for (TParagraph* p = FirstPar; p && p != par; p = p->Next)
        ++index;
    entry->AnchorIndex = index;
    // The layout places it anew and finds it in use.
    entry->Placed = false;
    entry->Used = true;
    MarkForReformat(par);
    if (par->Next)
        MarkForReformat(par->Next);
    ReformatText(true);
}

void TRteRTFTextInput::UpdateObjectFrame(TTextObj* entry) {
    if (!ObjectEnv)
        return;
    // The store also redraws the objects it deselects: those lose their frame instead of
    // getting one.
    if (!entry || (!entry->Selected && ObjectEnv->FramedEntry() == entry))
        ObjectEnv->HideFrame();
    else if (entry->Selected)
        ObjectEnv->ShowFrame(entry);
}

void TRteRTFTextInput::ScrollFrame(int dx, int dy) {
    TRteFrameObject* frame = ObjectEnv ? ObjectEnv->Frame() : nullptr;
    if (!frame || !frame->isVisible())
        return;
    // A move down is never more than the text is scrolled.
    if (dy < 0)
        dy = -std::min(-dy, std::max(TwipsMode ? TwipToScreen(ScrollY) : ScrollY, 0));
    frame->move(frame->x() + dx, frame->y() - dy);
}

void TRteRTFTextInput::FieldObjectSize(int& width, int& height) {
    SetGlobalVar(ActAttr);
    const int line = std::max(FontCacheEntry().LineHeight, 1);
    const int twips = TwipsMode ? line : MulDiv(line, 1440, std::max(ScreenPPI, 1));
    width = height = twips;
}

} // namespace kx
