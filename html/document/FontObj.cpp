/*
 * Font runs of a text section. Each TFontObj holds the font that applies from its position Pos,
 * with metrics taken from it; a link run also holds per-state fonts, hover, visited and active
 * flags, and at most one keyboard stop. Runs of one link share a LinkId in the root's LinkList, so
 * hover, activation and the stop's y are spread by walking that list outward from the run until
 * the LinkId changes. TFontList assumes its runs are in ascending Pos and finds the run that
 * covers a position. A run reaches its root through Section and removes itself from the root's
 * lists when destroyed.
 */
#include "html/document/FontObj.h"

#include "html/document/Section.h"
#include "html/document/SectionList.h"
#include "html/document/TabControl.h"
#include "platform/core/Arith.h"

#include <QKeyEvent>

namespace kx {

namespace {

// The place of a run in the document's link list; the list's size when it is not there.
std::size_t IndexOfRun(const std::vector<TFontObj*>& list, const TFontObj* run) {
    // Returning the list's size for a missing run lets callers test n == size.
    std::size_t n = 0;
    while (n < list.size() && list[n] != run)
        ++n;
    return n;
}

} // namespace

TFontObj::TFontObj(TSection* aSection, std::unique_ptr<TMyFont> f, int position)
    : Section(aSection), Pos(position), TheFont(std::move(f)) {
    // A null font is replaced by a default one, so TheFont is never null afterwards.
    if (!TheFont)
        TheFont = std::make_unique<TMyFont>();
    FontChanged();
}

TFontObj::TFontObj(TSection* aSection, const TFontObj& source)
    : Section(aSection), Pos(source.Pos), TheFont(std::make_unique<TMyFont>(*source.TheFont)) {
    SScript = source.SScript;
    // The copy takes on the normal-link font from the source's array.
    if (source.FIArray)
        ConvertFont(source.FIArray->Ar[LFont]);
    UrlTarget.Copy(source.UrlTarget);
    FontChanged();
}

TFontObj::~TFontObj() {
    // Removal happens only with a root, and only from the lists the flags mark.
    if (TSectionList* root = Root()) {
        if (InLinkList)
            root->RemoveLink(this);
        if (InTabOrder)
            root->TabOrderList.Remove(this);
    }
}

TSectionList* TFontObj::Root() const {
    return Section ? Section->ParentSectionList : nullptr;
}

void TFontObj::CreateFIArray() {
    if (!FIArray)
        FIArray = std::make_unique<TFontInfoArray>();
}

void TFontObj::ReplaceFont(std::unique_ptr<TMyFont> f) {
    TheFont = f ? std::move(f) : std::make_unique<TMyFont>();
    FontChanged();
}

void TFontObj::ConvertFont(const ThtFontInfo& info) {
    if (!info.Name.empty())
        TheFont->SetName(info.Name);
    // The height is set negative from points: 12 pt at 96 pixels per inch gives 96*12/72 = 16, so
    // -16.
    TheFont->SetHeight(-static_cast<int>(Round(ScreenPixelsPerInch * info.Size / 72)));
    TheFont->SetStyle(info.Style);
    TheFont->bgColor = info.BGColor;
    TheFont->SetColor(info.Color);
    TheFont->SetCharset(info.CharSet);
    FontChanged();
}

void TFontObj::FontChanged() {
    FontHeight = TheFont->tmHeight + TheFont->tmExternalLeading;
    tmHeight = TheFont->tmHeight;
    tmMaxCharWidth = TheFont->tmMaxCharWidth;
    Descent = TheFont->tmDescent;
    // Italic text gets a tenth of its height as overhang: a tmHeight of 20 gives 2.
    Overhang = (TheFont->Style() & fsItalic) ? tmHeight / 10 : 0;
    TheFont->SetCharset(static_cast<TFontCharset>(TheFont->tmCharset));
}

void TFontObj::ShowLinkFont() {
    if (!FIArray)
        return;
    // Visited with hover takes HVFont, visited alone VFont, hover alone HLFont, and neither LFont.
    const FIIndex i = Visited ? (Hover ? HVFont : VFont) : (Hover ? HLFont : LFont);
    ConvertFont(FIArray->Ar[i]);
    FontChanged();
}

void TFontObj::SetVisited(bool value) {
    // An unchanged value returns at once without reloading a font.
    if (value == Visited)
        return;
    Visited = value;
    ShowLinkFont();
}

void TFontObj::SetHover(bool value) {
    if (value == Hover)
        return;
    Hover = value;
    ShowLinkFont();
}

void TFontObj::SetAllHovers(const std::vector<TFontObj*>& list, bool value) {
    SetHover(value);
    const std::size_t n = IndexOfRun(list, this);
    // A run missing from the list changes only itself.
    if (n == list.size())
        return;
    // A link split into runs 4, 5 and 6 with one LinkId: hovering run 5 also sets 6 going forward
    // and 4 going backward.
    for (std::size_t i = n + 1; i < list.size() && list[i]->UrlTarget.LinkId == UrlTarget.LinkId; ++i)
        list[i]->SetHover(value);
    for (std::size_t i = n; i-- > 0 && list[i]->UrlTarget.LinkId == UrlTarget.LinkId;)
        list[i]->SetHover(value);
}

void TFontObj::CreateTabControl(int tabIndex) {
    TSectionList* root = Root();
    if (TabControl || !root)
        return;
    const std::vector<TFontObj*>& links = root->LinkList;
    // An earlier run of the same link that already has a stop means no new one is made.
    for (TFontObj* run : links) {
        if (run == this)
            break;
        if (run->UrlTarget.LinkId == UrlTarget.LinkId && run->TabControl)
            return; // one keyboard stop per link
    }
    // A keyboard stop is a window on the drawing surface; without a surface there is none.
    if (!root->PPanel)
        return;
    TabControl = std::make_unique<ThtTabcontrol>(root->PPanel);
    TabControl->OnEnter = [this] { EnterEvent(); };
    TabControl->OnExit = [this] { ExitEvent(); };
    TabControl->OnKeyDown = [this](int key, TShiftState shift) { AKeyDown(key, shift); };
    // Only a positive tab index enters the root's tab order.
    if (tabIndex > 0)
        root->TabOrderList.AddLink(tabIndex, this);
}

void TFontObj::AssignY(int y) {
    if (UrlTarget.Url.empty())
        return;
    // The run that owns the stop keeps y; any other run hands y to the nearest earlier run of its
    // link that has a stop.
    if (TabControl) {
        YValue = y;
        return;
    }
    TSectionList* root = Root();
    if (!root)
        return;
    const std::vector<TFontObj*>& links = root->LinkList;
    const std::size_t n = IndexOfRun(links, this);
    for (std::size_t i = n; i-- > 0 && i < links.size() && links[i]->UrlTarget.LinkId == UrlTarget.LinkId;) {
        if (links[i]->TabControl) {
            links[i]->YValue = y;
            return;
        }
    }
}

void TFontObj::SetLinkActive(bool value) {
    Active = value;
    TSectionList* root = Root();
    if (!root)
        return;
    const std::vector<TFontObj*>& links = root->LinkList;
    const std::size_t n = IndexOfRun(links, this);
    // Only the runs after this one are marked; this run's own flag is set above.
    for (std::size_t i = n + 1; i < links.size() && links[i]->UrlTarget.LinkId == UrlTarget.LinkId; ++i)
        links[i]->Active = value;
}

void TFontObj::EnterEvent() {
    SetLinkActive(true);
    TSectionList* root = Root();
    if (root && root->ControlEnterEvent)
        root->ControlEnterEvent(nullptr, this);
}

void TFontObj::ExitEvent() {
    SetLinkActive(false);
    TSectionList* root = Root();
    if (root && root->PPanel)
        root->PPanel->update();
}

void TFontObj::AKeyDown(int key, TShiftState shift) {
    TSectionList* root = Root();
    if (!root || !root->TheOwner)
        return;
    // Return or Enter follows the link; every other key goes to the owner.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        root->TheOwner->LinkAction(UrlTarget.Url, UrlTarget.Target);
    else
        root->TheOwner->KeyDown(key, shift);
}

// ---------------------------------------------------------------------------------------------
// TFontList

TFontList::TFontList(TSection* aSection, const TFontList& source) {
    for (int i = 0; i < source.Count(); ++i)
        Add(std::make_unique<TFontObj>(aSection, *source[i]));
}

TFontObj* TFontList::GetFontObjAt(int posn, int& index) const {
    index = -1;
    TFontObj* result = nullptr;
    for (int i = 0; i < Count(); ++i) {
        // The result is the last run whose Pos is at or before posn; if the first run starts
        // later, it is null with index -1.
        if ((*this)[i]->Pos > posn)
            break;
        result = (*this)[i];
        index = i;
    }
    return result;
}

TMyFont* TFontList::GetFontAt(int posn, int& oh) const {
    oh = 0;
    TFontObj* f = GetFontObjAt(posn);
    if (!f)
        return nullptr;
    oh = f->Overhang;
    return f->TheFont.get();
}

int TFontList::GetFontCountAt(int posn, int leng) const {
    // The length runs to the next run's start: with runs at 0, 5 and 12, posn 7 gives 5, and past
    // the last run it runs to leng.
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i]->Pos > posn)
            return (*this)[i]->Pos - posn;
    return leng - posn;
}

void TFontList::Decrement(int n, TSectionList* root) {
    int i = 0;
    while (i < Count()) {
        TFontObj* run = (*this)[i];
        // After character n is deleted, the positions above it move down by one.
        if (run->Pos > n)
            --run->Pos;
        // A run that now starts where the one before it starts replaces it; the current run is then
        // compared with its new neighbour (its position is not lowered twice).
        while (i > 0 && (*this)[i - 1]->Pos == run->Pos) {
            // Runs at 3 and 4 with character 3 deleted: the second becomes 3, and the first is
            // removed from the link list, then deleted.
            if (root)
                root->RemoveLink((*this)[i - 1]);
            Delete(i - 1);
            --i;
        }
        ++i;
    }
}

} // namespace kx
