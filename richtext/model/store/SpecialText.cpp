// Header and footer texts (their paragraphs, height and taking over the store's editing) and
// watermark pictures.
#include "richtext/model/store/SpecialText.h"

#include "richtext/model/store/RteRTFText.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"

#include <utility>

namespace kx {

// ---- header and footer texts -------------------------------------------------------------------------

TRteSpecialTextProperty::TRteSpecialTextProperty(TRteRTFText* store) : RTFText(store) {}

TRteSpecialTextProperty::~TRteSpecialTextProperty() {
    try {
        Clear();
    } catch (...) {
        // freeing a text always completes
    }
}

void TRteSpecialTextProperty::Release() {
    if (WorkOnText)
        SetWorkOnText(false);
    if (RTFText && RTFText->FEditedText == this)
        RTFText->LeaveSpecialTexts();
}

TParagraph* TRteSpecialTextProperty::Paragraphs() const {
    if (!RTFText)
        return FirstPar;
    if (RTFText->FEditedText == this) {
        // A text that locked the editor meanwhile keeps this text's list aside.
        if (RTFText->FLockedText && RTFText->FLockedText != this)
            return RTFText->FLockedText->Saved.FirstPar;
        return RTFText->FirstPar;
    }
    return WorkOnText ? RTFText->FirstPar : FirstPar;
}

void TRteSpecialTextProperty::Clear() {
    Release();
    TParagraph* par = FirstPar;
    FirstPar = nullptr;
    if (RTFText)
        RTFText->DestroyPar(par);
}

void TRteSpecialTextProperty::SetEmpty(bool empty) {
    if (empty)
        Clear();
}

bool TRteSpecialTextProperty::GetEmpty() const {
    const TParagraph* p = Paragraphs();
    return !p || (!p->Next && p->FirstLine && !p->FirstLine->Next && p->FirstLine->Len == 0);
}

void TRteSpecialTextProperty::SetFirstPar(TParagraph* par) {
    Clear();
    FirstPar = par;
}

int TRteSpecialTextProperty::CalcHeight() {
    Height = 0;
    if (GetEmpty())
        return 0;
    for (const TParagraph* p = Paragraphs(); p; p = p->Next) {
        if (p->Props.Has(paprIsRightPar))
            continue; // a table row counts with its first cell
        for (const TLine* l = p->FirstLine; l; l = l->Next)
            Height += l->Height;
    }
    return Height;
}

void TRteSpecialTextProperty::SetWorkOnText(bool on) {
    if (on == WorkOnText || !RTFText)
        return;
    TRteRTFText& s = *RTFText;
    if (on) {
        // Refused before anything changes, so that the text holding the lock keeps its state.
        if (s.EditorLocked)
            throw Exception("Editor is already locked!");
        FirstPar = Paragraphs();
        if (!FirstPar) {
            TParagraph* p = nullptr;
            s.NewParagraph(p, 40);
            FirstPar = p;
        }
        // The store works on the text from its start, without selection.
        Saved = TRteEditPlace{};
        Saved.FirstPar = FirstPar;
        Saved.CPPar = FirstPar;
        Saved.CPLine = FirstPar->FirstLine;
        Saved.Exchange(s);
        s.EditorLocked = true;
        s.FLockedText = this;
        WorkOnText = true;
        return;
    }
    WorkOnText = false;
    if (!s.EditorLocked || s.FLockedText != this)
        return;
    Saved.Exchange(s);
    // The text as edited (its first paragraph may have changed) goes back to the property.
    FirstPar = Saved.FirstPar;
    Saved = TRteEditPlace{};
    s.EditorLocked = false;
    s.FLockedText = nullptr;
}

void TRteEditPlace::Exchange(TRteRTFText& s) {
    std::swap(FirstPar, s.FirstPar);
    std::swap(CPPar, s.CPPar);
    std::swap(CPLine, s.CPLine);
    std::swap(CPPos, s.CPPos);
    std::swap(SelPar1, s.SelPar1);
    std::swap(SelLine1, s.SelLine1);
    std::swap(SelPos1, s.SelPos1);
    std::swap(SelPar2, s.SelPar2);
    std::swap(SelLine2, s.SelLine2);
    std::swap(SelPos2, s.SelPos2);
    std::swap(SelMode, s.SelMode);
    std::swap(SelReversed, s.SelReversed);
    std::swap(SelValue, s.SelValue);
}

// ---- watermarks -------------------------------------------------------------------------------------------

TRteWatermarkProperty::TRteWatermarkProperty(TRteRTFText* store) : RTFText(store) {}

TRteWatermarkProperty::~TRteWatermarkProperty() = default;

void TRteWatermarkProperty::SetWatermark(const TGraphic* graphic, int mode, int position) {
    Mode = mode;
    Position = position;
    if (!graphic) {
        Metafile.reset();
        Bitmap.reset();
    } else if (const auto* metafile = dynamic_cast<const TMetafile*>(graphic)) {
        if (!Metafile)
            Metafile = std::make_unique<TMetafile>();
        Metafile->Assign(*metafile);
    } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) {
        Metafile.reset();
        if (!Bitmap)
            Bitmap = std::make_unique<TBitmap>();
        Bitmap->Assign(*bitmap);
        Range = rteraIgnored;
    }
}

} // namespace kx
