// The document store's header, footer and watermark lists: choosing the text or picture for a
// page, and switching the store's editing between the body and a header or footer text.
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/Graphic.h"

namespace kx {

namespace {

// The generic choice for a page: a text for all pages (or all but the first), for the page's
// parity, or for the first page.
bool FitsPage(TRtePagePropertyRange range, int page) {
    switch (range) {
    case rteraOnAllPages:
        return true;
    case rteraNotOnFirstPage:
        return page != 0;
    case rteraOnOddPages:
        return page % 2 == 0; // page indexes 0, 2, 4 are the odd page numbers 1, 3, 5
    case rteraOnEvenPages:
        return page % 2 != 0;
    case rteraOnFirstPage:
        return page == 0;
    default:
        return false;
    }
}

// The parity range of a page index.
TRtePagePropertyRange ParityRange(int page) {
    return page % 2 != 0 ? rteraOnEvenPages : rteraOnOddPages;
}

} // namespace

TRteSpecialTextProperty* TRteRTFText::AddSpecialText() {
    return FSpecialTexts.emplace_back(std::make_unique<TRteSpecialTextProperty>(this)).get();
}

TRteWatermarkProperty* TRteRTFText::AddWatermark() {
    return FWatermarks.emplace_back(std::make_unique<TRteWatermarkProperty>(this)).get();
}

TRteSpecialTextProperty* TRteRTFText::FindSpecialTextRange(TRtePagePropertyRange range, bool isHeader) const {
    for (const auto& s : FSpecialTexts)
        if (s->Range == range && s->IsHeader == isHeader)
            return s.get();
    return nullptr;
}

TRteWatermarkProperty* TRteRTFText::FindWatermarkRange(TRtePagePropertyRange range) const {
    for (const auto& w : FWatermarks)
        if (w->Range == range)
            return w.get();
    return nullptr;
}

TRteSpecialTextProperty* TRteRTFText::CreateSpecialText(TRtePagePropertyRange range, bool isHeader) {
    if (TRteSpecialTextProperty* s = FindSpecialTextRange(range, isHeader))
        return s;
    TRteSpecialTextProperty* s = AddSpecialText();
    s->Range = range;
    s->IsHeader = isHeader;
    return s;
}

TRteWatermarkProperty* TRteRTFText::CreateWatermark(TRtePagePropertyRange range) {
    if (TRteWatermarkProperty* w = FindWatermarkRange(range))
        return w;
    TRteWatermarkProperty* w = AddWatermark();
    w->Range = range;
    return w;
}

TRteSpecialTextProperty* TRteRTFText::FindSpecialText(int page, bool isHeader, bool isLastPage) {
    // A document of one page shows its last-page footer, and then its first-page header.
    if (page == 0) {
        if (TRteSpecialTextProperty* lastFooter = FindSpecialTextRange(rteraOnLastPage, false)) {
            if (!PageCountValid) {
                CachedPageCount = GetPageCount();
                PageCountValid = true;
            }
            if (CachedPageCount - 1 <= 0)
                return isHeader ? FindSpecialTextRange(rteraOnFirstPage, true) : lastFooter;
        }
    }
    const TRtePagePropertyRange specific =
        page == 0 ? rteraOnFirstPage : (isLastPage ? rteraOnLastPage : rteraNotOnFirstAndLastPages);
    if (TRteSpecialTextProperty* s = FindSpecialTextRange(specific, isHeader))
        return s;
    if (TRteSpecialTextProperty* s = FindSpecialTextRange(ParityRange(page), isHeader))
        return s;
    for (const auto& s : FSpecialTexts)
        if (s->IsHeader == isHeader && FitsPage(s->Range, page))
            return s.get();
    return nullptr;
}

TRteWatermarkProperty* TRteRTFText::FindWatermark(int page) const {
    if (page == 0)
        if (TRteWatermarkProperty* w = FindWatermarkRange(rteraOnFirstPage))
            return w;
    if (TRteWatermarkProperty* w = FindWatermarkRange(ParityRange(page)))
        return w;
    for (const auto& w : FWatermarks)
        if (FitsPage(w->Range, page))
            return w.get();
    return nullptr;
}

TRteSpecialTextProperty* TRteRTFText::GetSpecialText(int i) const {
    return i >= 0 && i < SpecialTextCount() ? FSpecialTexts[std::size_t(i)].get() : nullptr;
}

TRteWatermarkProperty* TRteRTFText::GetWatermark(int i) const {
    return i >= 0 && i < WatermarkCount() ? FWatermarks[std::size_t(i)].get() : nullptr;
}

void TRteRTFText::DeleteSpecialText(int i) {
    if (i < 0 || i >= SpecialTextCount())
        return;
    // The text leaves the list before it is freed, so that freeing it sees a consistent store.
    std::unique_ptr<TRteSpecialTextProperty> s = std::move(FSpecialTexts[std::size_t(i)]);
    FSpecialTexts.erase(FSpecialTexts.begin() + i);
}

void TRteRTFText::DeleteWatermark(int i) {
    if (i < 0 || i >= WatermarkCount())
        return;
    FWatermarks.erase(FWatermarks.begin() + i);
}

void TRteRTFText::FreeSpecialTexts() {
    while (!FSpecialTexts.empty())
        DeleteSpecialText(SpecialTextCount() - 1);
}

void TRteRTFText::FreeWatermarks() {
    FWatermarks.clear();
}

bool TRteRTFText::HasHeaderOrFooter() const {
    for (const auto& s : FSpecialTexts)
        if (s->Range != rteraIgnored && !s->GetEmpty())
            return true;
    return false;
}

void TRteRTFText::StoreBackSpecialText() {
    if (FEditedText)
        FEditedText->FirstPar = FirstPar;
}

void TRteRTFText::LeaveSpecialTexts() {
    if (FLockedText)
        FLockedText->SetWorkOnText(false);
    if (WorkOn == rteBody)
        return;
    StoreBackSpecialText();
    FirstPar = FBodyFirstPar;
    CPPar = FBodyCPPar;
    CPLine = FBodyCPLine;
    CPPos = FBodyCPPos;
    SelPar1 = SelPar2 = nullptr;
    SelLine1 = SelLine2 = nullptr;
    SelPos1 = SelPos2 = 0;
    FEditedText = nullptr;
    FBodyFirstPar = nullptr;
    FBodyCPPar = nullptr;
    FBodyCPLine = nullptr;
    FBodyCPPos = 0;
    WorkOn = rteBody;
}

void TRteRTFText::SetWorkOnOptions(TRteWorkOnOptions w) {
    // While a text holds the editor the store's paragraphs are that text's: switching now would
    // hand them to a second owner.
    if (!ExtendedEngine || w == WorkOn || EditorLocked)
        return;
    for (TTextObj& e : TextObjList)
        e.PaintY = -1000;
    if (w == rteBody) {
        LeaveSpecialTexts();
        return;
    }
    if (WorkOn == rteBody) {
        FBodyFirstPar = FirstPar;
        FBodyCPPar = CPPar;
        FBodyCPLine = CPLine;
        FBodyCPPos = CPPos;
    } else {
        // From one header or footer text to another: the edited one takes its paragraphs back.
        StoreBackSpecialText();
        FEditedText = nullptr;
    }
    SelPar1 = SelPar2 = nullptr;
    SelLine1 = SelLine2 = nullptr;
    SelPos1 = SelPos2 = 0;
    TRteSpecialTextProperty* text = CreateSpecialText(WorkOnRange, w == rteHeader);
    if (!text->FirstPar) {
        TParagraph* p = nullptr;
        NewParagraph(p, 40);
        text->FirstPar = p;
    }
    FEditedText = text;
    FirstPar = text->FirstPar;
    CPPar = FirstPar;
    CPLine = FirstPar->FirstLine;
    CPPos = 0;
    WorkOn = w;
    for (TParagraph* p = FirstPar; p; p = p->Next)
        MarkForReformat(p);
    ReformatText(true);
}

} // namespace kx
