/*
 * Implements the document root's bookkeeping: the inline-border records, the sorted tab-order
 * keys, the root's copy and clear, its font and background setup, and the selection walks.
 * ProcessInlines stores inline records with source positions. The first StartOf or EndOf after a
 * change turns them into document positions through the owner's FindDocPos. A copy shares the
 * original's inline records and image cache, and Clear leaves the id list, inline records and
 * styles alone on a copy. Each selection method sets a collector as CB, runs CopyToClipboard, and
 * resets CB when the walk is over.
 */
#include "html/document/SectionList.h"

#include "html/document/FontObj.h"
#include "html/document/HtmlForm.h"
#include "html/document/PanelObj.h"
#include "html/styles/HtTextMeasure.h"
#include "html/styles/StyleList.h"
#include "html/styles/StyleValues.h"
#include "platform/core/Finally.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace kx {

// ---------------------------------------------------------------------------------------------
// TInlineList

void TInlineList::Clear() {
    TFreeList<InlineRec>::Clear();
    // Records added after a clear start as source positions, so the list is marked for conversion
    // again.
    NeedsConverting = true;
}

void TInlineList::AdjustValues() {
    if (!NeedsConverting)
        return;
    // The flag drops before the loop, so a conversion runs once per change; without an owner the
    // values stay source positions.
    NeedsConverting = false;
    if (!Owner)
        return;
    for (int i = 0; i < Count(); ++i) {
        InlineRec& r = *(*this)[i];
        r.StartB = Owner->FindDocPos(r.StartB, false);
        r.EndB = Owner->FindDocPos(r.EndB, false);
        // An empty mapped range, such as start and end both 120, becomes 119..120 so the element
        // still spans one position.
        if (r.StartB == r.EndB)
            --r.StartB;
    }
}

int TInlineList::StartOf(int i) {
    AdjustValues();
    // Reading converts first, so callers always see document positions once an owner is set.
    return i >= 0 && i < Count() ? (*this)[i]->StartB : 99999999;
}

int TInlineList::EndOf(int i) {
    AdjustValues();
    return i >= 0 && i < Count() ? (*this)[i]->EndB : 99999999;
}

// ---------------------------------------------------------------------------------------------
// TTabOrderList

void TTabOrderList::Insert(TEntry entry) {
    // upper_bound puts a new entry after any entry with an equal key, so equal keys keep their
    // order of insertion.
    auto it = std::upper_bound(FItems.begin(), FItems.end(), entry.Key,
                               [](const std::string& key, const TEntry& e) { return key < e.Key; });
    FItems.insert(it, std::move(entry));
}

namespace {

std::string TabKey(int tabIndex, int count) {
    char buf[40];
    // Tab index 3 with count 12 gives "00003012"; the zero padding makes string order follow the
    // tab index first, then the order of appearance.
    std::snprintf(buf, sizeof buf, "%.5d%.3d", tabIndex, count);
    return buf;
}

} // namespace

void TTabOrderList::AddLink(int tabIndex, TFontObj* link) {
    Insert(TEntry{TabKey(tabIndex, Count()), link, nullptr});
    // Only links are flagged as being in the tab order; AddControl sets no flag.
    link->InTabOrder = true;
}

void TTabOrderList::AddControl(int tabIndex, TFormControlObj* control) {
    Insert(TEntry{TabKey(tabIndex, Count()), nullptr, control});
}

void TTabOrderList::Remove(const void* object) {
    // Drops every entry that names the object, whether as its link or as its control.
    std::erase_if(FItems, [object](const TEntry& e) { return e.Link == object || e.Control == object; });
}

// ---------------------------------------------------------------------------------------------
// TSectionList

TSectionList::TSectionList(THtmlHost* owner, QWidget* paintPanel)
    : TCell(this), TheOwner(owner), PPanel(paintPanel), Styles(std::make_unique<TStyleList>(this)),
      IDNameList(static_cast<TChPosRoot*>(this)), InlineList(this) {
    OwnerTag = "default";
}

TSectionList::TSectionList(const TSectionList& list)
    : TCell(this), ShowImages(list.ShowImages), Printing(list.Printing), YOff(list.YOff),
      YOffChange(list.YOffChange), SelB(list.SelB), SelE(list.SelE), PreFontName(list.PreFontName),
      LinkVisitedColor(list.LinkVisitedColor), LinkActiveColor(list.LinkActiveColor),
      HotSpotColor(list.HotSpotColor), PrintTableBackground(list.PrintTableBackground),
      PrintMonoBlack(list.PrintMonoBlack), TheOwner(list.TheOwner), PPanel(list.PPanel),
      Background(list.Background), LinksActive(list.LinksActive), GetBitmap(list.GetBitmap),
      GetImage(list.GetImage), ImageUnreadable(list.ImageUnreadable), ScriptEvent(list.ScriptEvent),
      PanelCreateEvent(list.PanelCreateEvent), PanelDestroyEvent(list.PanelDestroyEvent),
      PanelPrintEvent(list.PanelPrintEvent), ControlEnterEvent(list.ControlEnterEvent),
      ObjectClick(list.ObjectClick), ObjectFocus(list.ObjectFocus), ObjectBlur(list.ObjectBlur),
      ObjectChange(list.ObjectChange), FileBrowse(list.FileBrowse), SubmitForm(list.SubmitForm),
      Styles(std::make_unique<TStyleList>(this)), IDNameList(static_cast<TChPosRoot*>(this)),
      BitmapList(list.BitmapList), IsCopy(true), InlineList(this),
      SharedInlines(const_cast<TInlineList*>(&list.InlineList)) {
    OwnerTag = list.OwnerTag;
    ShowDummyCaret = list.ShowDummyCaret;
    FTextMeasure = list.FTextMeasure;
    FontSizes = list.FontSizes;
    // The sections are copied once every field they may read from their new root is in place.
    for (int i = 0; i < list.Count(); ++i)
        Add(list[i]->Clone(this));
    // Len is taken from the original once all cloned sections have been added.
    Len = list.Len;
}

TSectionList::~TSectionList() {
    // Clear does nothing while Parser is set, so it is reset first, or the destructor would leave
    // the document filled.
    Parser = nullptr;
    Clear();
}

void TSectionList::Clear() {
    // A callback of a running parse cannot pull the document from under it.
    if (Parser)
        return;
    // On a copy the id list and inline records are left as they are.
    if (!IsCopy) {
        IDNameList.Clear();
        InlineList.Clear();
    }
    BackgroundBitmap = nullptr;
    BackgroundMask = nullptr;
    // The cache's usage of the background is released only if the background was fetched and
    // named.
    if (BackgroundFetched && !BackgroundName.empty() && BitmapList)
        BitmapList->DecUsage(ImageCacheKey(BackgroundName));
    BackgroundName.clear();
    BackgroundFetched = false;
    AGifList.clear();
    Timer.reset();
    SelB = 0;
    SelE = 0;
    MapList.Clear();
    MissingImages.clear();
    LinkList.clear();
    ActiveLink = nullptr;
    ActiveImage = nullptr;
    PanelList.clear();
    // On a copy the style list is left as it is.
    if (!IsCopy && Styles)
        Styles->Clear();
    TabOrderList.Clear();
    DrawList.Clear();
    PositionList.clear();
    FirstLineHtPtr = nullptr;
    TFreeList<TSectionBase>::Clear();
    FormControlList.clear(); // before the forms free their controls, which would leave it one by one
    CurrentForm = nullptr;
    htmlFormList.Clear();
    SectionCount = 0;
    // The next document gets the full placeholder budget again.
    PlaceholderBudget = MaxTablePlaceholders;
}

ThtTextMeasure& TSectionList::TextMeasure() const {
    // Without a measure set through SetTextMeasure, the canvas's own measure is used.
    return FTextMeasure ? *FTextMeasure : ThtTextMeasure::CanvasMeasure();
}

void TSectionList::ClearLists() {
    PanelList.clear();
    FormControlList.clear();
}

void TSectionList::SetFonts(const std::string& name, const std::string& preName, int size, TColor color,
                            TColor hot, TColor visited, TColor active, TColor background, bool lnksActive,
                            bool linkUnderline, TFontCharset aCharSet, int marginHeight, int marginWidth) {
    Styles->Initialize(name, preName, size, color, hot, visited, active, linkUnderline, aCharSet,
                       marginHeight, marginWidth);
    FontSizes.InitializeFontSizes(size);
    // The PRE font name is kept to at most 32 characters.
    PreFontName = preName.substr(0, 32);
    HotSpotColor = hot;
    LinkVisitedColor = visited;
    LinkActiveColor = active;
    LinksActive = lnksActive;
    // Going through SetBackground fires OnBackgroundChange.
    SetBackground(background);
}

void TSectionList::SetBackground(TColor color) {
    Background = color;
    if (OnBackgroundChange)
        OnBackgroundChange();
}

void TSectionList::SetBackgroundBitmap(const std::string& name, const PtPositionRec& aPrec) {
    BackgroundBitmap = nullptr;
    BackgroundMask = nullptr;
    BackgroundName = name;
    BackgroundPRec = aPrec;
    BackgroundFetched = false;
}

void TSectionList::ProcessInlines(int sIndex, TProperties& prop, bool start) {
    if (start) {
        auto rec = std::make_unique<InlineRec>();
        rec->StartB = sIndex;
        // The end stays open at 999999 until the matching end call closes it.
        rec->EndB = 999999;
        rec->IDB = prop.ID;
        TVMarginArray v;
        prop.GetVMarginArray(v);
        int autoCount = 0;
        (void)prop.GetFont();
        // Box values become pixels against a 200 by 200 reference, with the element's em and ex
        // sizes.
        ConvMargArray(v, 200, 200, prop.EmSize, prop.ExSize, prop.GetBorderStyle(), autoCount,
                      rec->MargArray);
        InlineList.Add(std::move(rec));
    } else {
        // The search runs from the newest record, so the most recent open record with this ID is
        // the one closed.
        for (int i = InlineList.Count() - 1; i >= 0; --i)
            if (InlineList[i]->IDB == prop.ID) {
                InlineList[i]->EndB = sIndex;
                break;
            }
    }
    // Any start or end means the positions must be converted again before reading.
    InlineList.NeedsConverting = true;
}

void TSectionList::RemoveLink(TFontObj* link) {
    if (!link || !link->InLinkList)
        return;
    std::erase(LinkList, link);
    link->InLinkList = false;
    if (ActiveLink == link)
        ActiveLink = nullptr;
}

int TSectionList::FindDocPos(int sourcePos, bool prev) {
    const int r = TCellBasic::FindDocPos(sourcePos, prev);
    // A source position the cells cannot place gives a negative result, which maps to the end of
    // the document.
    return r >= 0 ? r : Len;
}

bool TSectionList::CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) {
    // At or past the end of the document: just right of the last character.
    if (cursor >= Len && Len > 0) {
        if (!TCellBasic::CursorToXY(canvas, Len - 1, x, y))
            return false;
        x += 15;
        return true;
    }
    return TCellBasic::CursorToXY(canvas, cursor, x, y);
}

void TSectionList::CollectSelection(SelTextCount& collector) {
    CB = &collector;
    // CB must not outlive the collector on the stack, so it is reset when the walk ends.
    TFinally done([this] { CB = nullptr; });
    CopyToClipboard();
}

int TSectionList::GetSelLength() {
    SelTextCount counter;
    CollectSelection(counter);
    return counter.Terminate();
}

int TSectionList::GetSelTextBuf(char16_t* buffer, int bufSize) {
    // An empty or reversed selection writes only a terminator, and only if the buffer has room.
    if (SelE <= SelB) {
        if (bufSize > 0)
            buffer[0] = 0;
        return 0;
    }
    SelTextBuf collector(buffer, bufSize);
    CollectSelection(collector);
    return collector.Terminate();
}

std::u16string TSectionList::CopyToClipboardA(int leng) {
    ClipBuffer collector(leng);
    CollectSelection(collector);
    // The collector is terminated before its text is taken.
    collector.Terminate();
    return collector.Text();
}

} // namespace kx
