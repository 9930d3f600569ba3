// The document store's header, footer and watermark lists: choosing the text or picture for a
// page, and switching the store's editing between the body and a header or footer text.
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/SpecialText.h"

#include "platform/graphics/Graphic.h"

#include <algorithm>
#include <iterator>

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
    FSpecialTextIndexValid = false;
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

TRteSpecialTextProperty* TRteRTFText::CreateSpecialText(TRtePagePropertyRange range, bool isHeader,
                                                        int section) {
    for (const auto& s : FSpecialTexts)
        if (s->Range == range && s->IsHeader == isHeader && s->Section == section)
            return s.get();
    TRteSpecialTextProperty* s = AddSpecialText();
    s->Range = range;
    s->IsHeader = isHeader;
    s->Section = section;
    FSpecialTextIndexValid = false;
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
    const auto [section, titleStart] = SectionOfPage(page);
    return FindSectionText(page, isHeader, isLastPage, section, titleStart);
}

std::pair<int, bool> TRteRTFText::SectionOfPage(int page) const {
    const auto after = std::upper_bound(PageSections.begin(), PageSections.end(), page,
                                        [](int p, const TRtePageSection& s) { return p < s.FirstPage; });
    if (after == PageSections.begin())
        return {0, false};
    const TRtePageSection& s = *std::prev(after);
    return {s.Section, s.TitlePage && s.FirstPage == page};
}

const TRteRTFText::TSpecialTextEntry*
TRteRTFText::LatestSpecialText(bool isHeader, TRtePagePropertyRange range, int section) {
    if (!FSpecialTextIndexValid) {
        FSpecialTextIndex.clear();
        for (std::size_t i = 0; i < FSpecialTexts.size(); ++i) {
            TRteSpecialTextProperty* t = FSpecialTexts[i].get();
            FSpecialTextIndex[{t->IsHeader, t->Range}].push_back({t, int(i)});
        }
        for (auto& [key, texts] : FSpecialTextIndex)
            std::stable_sort(texts.begin(), texts.end(),
                             [](const TSpecialTextEntry& a, const TSpecialTextEntry& b) {
                                 return a.Text->Section < b.Text->Section;
                             });
        FSpecialTextIndexValid = true;
    }
    const auto it = FSpecialTextIndex.find({isHeader, range});
    if (it == FSpecialTextIndex.end())
        return nullptr;
    const std::vector<TSpecialTextEntry>& texts = it->second;
    auto bySection = [](const TSpecialTextEntry& e, int s) { return e.Text->Section < s; };
    // The last section up to the given one that has such a text, and its first text.
    auto after = std::upper_bound(texts.begin(), texts.end(), section,
                                  [](int s, const TSpecialTextEntry& e) { return s < e.Text->Section; });
    if (after == texts.begin())
        return nullptr;
    return &*std::lower_bound(texts.begin(), after, std::prev(after)->Text->Section, bySection);
}

TRteSpecialTextProperty* TRteRTFText::FindSectionText(int page, bool isHeader, bool isLastPage, int section,
                                                      bool titleStart) {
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
    if (titleStart) {
        const TSpecialTextEntry* e = LatestSpecialText(isHeader, rteraOnFirstPage, section);
        return e ? e->Text : nullptr;
    }
    const TRtePagePropertyRange specific =
        page == 0 ? rteraOnFirstPage : (isLastPage ? rteraOnLastPage : rteraNotOnFirstAndLastPages);
    // The candidates in the order a section's own texts are preferred: the page's own text, its
    // side's, then the first in the list of those for more pages.
    const TSpecialTextEntry* best = nullptr;
    int bestRank = 0;
    auto consider = [&](TRtePagePropertyRange range, int rank) {
        const TSpecialTextEntry* e = LatestSpecialText(isHeader, range, section);
        if (!e)
            return;
        if (!best || e->Text->Section > best->Text->Section ||
            (e->Text->Section == best->Text->Section &&
             (rank > bestRank || (rank == bestRank && e->Place < best->Place)))) {
            best = e;
            bestRank = rank;
        }
    };
    consider(specific, 3);
    consider(ParityRange(page), 2);
    for (TRtePagePropertyRange range : {rteraOnAllPages, rteraNotOnFirstPage, rteraOnFirstPage})
        if (range != specific && FitsPage(range, page))
            consider(range, 1);
    return best ? best->Text : nullptr;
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
    FSpecialTextIndexValid = false;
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
