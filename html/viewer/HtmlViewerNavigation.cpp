// The viewer's browsing services: following a link, jumping to a named anchor, the visited links
// that colour links, and the back-and-forward history with reading positions and form values.
#include "html/document/FontObj.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/core/Convert.h"
#include "platform/core/EventGuard.h"

#include <QMetaObject>
#include <algorithm>

namespace kx {

namespace {

// The extension of a name, upper-cased, with its dot ("" when there is none).
std::string UpperExtension(const std::string& name) {
    // A dot before the last slash belongs to a directory. "dir.v2/readme" gives "" and
    // "a/page.html" gives ".HTML".
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return UpperAscii(name.substr(dot));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Links and anchors

bool THTMLViewer::HotSpotClickHandled() {
    bool handled = false;
    // With no handler the click is never handled.
    if (OnHotSpotClick)
        OnHotSpotClick(this, FURL, handled);
    return handled;
}

void THTMLViewer::SetHotSpot(const std::string& url, const std::string& target) {
    FURL = url;
    FTarget = target;
}

void THTMLViewer::UrlAction() {
    // Taken before the handler and the jump, so the history records where the reader was.
    const int pos = GetPosition();
    if (HotSpotClickHandled())
        return;
    const std::string url = FURL;
    if (!url.empty() && url[0] == '#') {
        // History and visited links change only when the anchor exists. PositionTo already put the
        // same name first among the visited links, so the second AddVisitedLink returns at once.
        if (PositionTo(url)) {
            BumpHistory(FCurrentFile, FTitle, pos, nullptr, FCurrentFileType);
            AddVisitedLink(FCurrentFile + url);
        }
        return;
    }
    const auto hash = url.find('#');
    // The anchor keeps its '#'. With no '#', substr(0, npos) keeps the whole URL as the name.
    const std::string anchor = hash == std::string::npos ? std::string() : url.substr(hash);
    const std::string name = HTMLExpandFilename(url.substr(0, hash));
    // The extension is cut to 5 characters, so ".HTMLX" counts as ".HTML". Extensions in neither
    // list below do nothing.
    const std::string ext = UpperExtension(name).substr(0, 5);
    if (ext == ".HTM" || ext == ".HTML") {
        // Another file loads with the anchor attached; the same file only scrolls to the anchor.
        if (name != FCurrentFile) {
            LoadFromFile(name + anchor);
            AddVisitedLink(name + anchor);
        } else if (PositionTo(anchor)) {
            BumpHistory(FCurrentFile, FTitle, pos, nullptr, HTMLType);
            AddVisitedLink(name + anchor);
        }
    } else if (ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG") {
        LoadImageFile(name);
    }
}

void THTMLViewer::TriggerUrlAction() {
    QMetaObject::invokeMethod(
        this, [this] { WMUrlAction(); }, Qt::QueuedConnection);
}

void THTMLViewer::WMUrlAction() {
    GuardEvent([&] { UrlAction(); });
}

bool THTMLViewer::PositionTo(std::string dest) {
    if (dest.empty())
        return false;
    if (dest[0] == '#')
        dest.erase(0, 1);
    int i = 0;
    // The name is looked up upper-cased, without its '#'. A name that is not found changes
    // nothing.
    if (!FSectionList->IDNameList.Find(UpperAscii(dest), i))
        return false;
    // A found name with no object still resets the horizontal scroll and counts as success.
    if (TIDObject* object = FSectionList->IDNameList.Objects(i))
        ScrollTo(object->GetYPosition());
    HScrollBar->setValue(0);
    AddVisitedLink(FCurrentFile + "#" + dest);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Visited links

std::string THTMLViewer::LinkFullName(const std::string& url) {
    if (!url.empty() && url[0] == '#')
        return FCurrentFile + url;
    return HTMLExpandFilename(url);
}

void THTMLViewer::AddVisitedLink(const std::string& s) {
    // A maximum of 0 turns the list off.
    if (FVisitedMaxCount == 0)
        return;
    const int i = FVisited.IndexOf(s);
    // Already newest: nothing to do.
    if (i == 0)
        return;
    if (i < 0) {
        // A new name marks each link whose full name matches it without regard to case. A name
        // already listed is only moved to the front, since its links were marked when it was
        // added.
        for (TFontObj* link : FSectionList->LinkList) {
            const std::string& url = link->GetURL();
            if (!url.empty() && SameText(LinkFullName(url), s))
                link->SetVisited(true);
        }
    } else {
        FVisited.Delete(i);
    }
    FVisited.Insert(0, s);
    // The oldest names drop off. With a maximum of 3, [a,b,c] plus d gives [d,a,b].
    while (FVisited.Count() > FVisitedMaxCount)
        FVisited.Delete(FVisited.Count() - 1);
}

void THTMLViewer::CheckVisitedLinks() {
    if (FVisitedMaxCount == 0 || FVisited.Count() == 0)
        return;
    // Every link is compared with every visited name, again without regard to case.
    for (TFontObj* link : FSectionList->LinkList) {
        const std::string full = LinkFullName(link->GetURL());
        for (int i = 0; i < FVisited.Count(); ++i)
            if (SameText(full, FVisited[i])) {
                link->SetVisited(true);
                break;
            }
    }
}

void THTMLViewer::SetVisitedMaxCount(int value) {
    // A negative count counts as 0.
    value = std::max(0, value);
    if (value == FVisitedMaxCount)
        return;
    FVisitedMaxCount = value;
    if (value > 0) {
        // A new positive maximum trims only the oldest names and leaves link marks as they are.
        while (FVisited.Count() > value)
            FVisited.Delete(FVisited.Count() - 1);
        return;
    }
    // A maximum of 0 empties the list and unmarks every link.
    FVisited.Clear();
    for (TFontObj* link : FSectionList->LinkList)
        link->SetVisited(false);
    update();
    PaintPanel->update();
}

// ---------------------------------------------------------------------------------------------
// History

void THTMLViewer::BumpHistory(const std::string& fileName, const std::string& title, int oldPos,
                              std::unique_ptr<TFreeList<TStringList>> oldFormData, ThtmlFileType oldType) {
    // Nothing is recorded when history is off, no file is shown, or file, type and position are
    // all unchanged.
    if (HistoryMaxCount < 1 || FCurrentFile.empty() ||
        (fileName == FCurrentFile && oldType == FCurrentFileType && oldPos == GetPosition()))
        return; // the form values go with oldFormData
    // The current entry takes the state being left. Form data is kept only when leaving another
    // file; otherwise it is discarded. Entries newer than the current one (indices below i) are
    // dropped, which discards the forward history.
    if (FHistory.Count() > 0 && !fileName.empty()) {
        const int i = FHistoryIndex;
        FHistory.Put(i, fileName);
        FTitleHistory.Put(i, title);
        PositionObj& entry = *FPositionHistory[i];
        entry.Pos = oldPos;
        entry.FileType = oldType;
        entry.FormData = fileName != FCurrentFile ? std::move(oldFormData) : nullptr;
        for (int j = 0; j < i; ++j) {
            FHistory.Delete(0);
            FTitleHistory.Delete(0);
            FPositionHistory.Delete(0);
        }
    }
    FHistoryIndex = 0;
    auto entry = std::make_unique<PositionObj>();
    entry->Pos = GetPosition();
    entry->FileType = FCurrentFileType;
    // The new state goes in front at index 0. From [C,B,A] at index 1, going on to D gives
    // [D,B,A].
    FHistory.Insert(0, FCurrentFile);
    FTitleHistory.Insert(0, FTitle);
    FPositionHistory.Insert(0, std::move(entry));
    if (FHistory.Count() > HistoryMaxCount) {
        // At most HistoryMaxCount entries are kept, so the oldest is removed.
        FHistory.Delete(HistoryMaxCount);
        FTitleHistory.Delete(HistoryMaxCount);
        FPositionHistory.Delete(HistoryMaxCount);
    }
    if (OnHistoryChange)
        OnHistoryChange(this);
}

int THTMLViewer::FirstOfSameFileRun(int index, const std::string& file) const {
    // Walks toward newer entries while the file stays the same. For [X,B,B,A] and index 2 it
    // returns 1, the entry that holds a run's form data.
    int first = index;
    while (first > 0 && FHistory[first - 1] == file)
        --first;
    return first;
}

void THTMLViewer::SetHistoryIndex(int value) {
    // Out-of-range or unchanged indexes are ignored, and so is any call during processing.
    if (value == FHistoryIndex || value < 0 || value >= FHistory.Count() || FProcessing)
        return;
    // Before leaving, the current entry is refreshed with the current position and type, and the
    // form values go to its run's first entry.
    if (!FCurrentFile.empty()) {
        const int i = FHistoryIndex;
        FHistory.Put(i, FCurrentFile);
        FTitleHistory.Put(i, FTitle);
        FPositionHistory[i]->Pos = GetPosition();
        FPositionHistory[i]->FileType = FCurrentFileType;
        FPositionHistory[FirstOfSameFileRun(i, FCurrentFile)]->FormData = GetFormData();
    }
    const std::string name = FHistory[value];
    const ThtmlFileType type = FPositionHistory[value]->FileType;
    // The file is reloaded only when name or type differ.
    if (name != FCurrentFile || type != FCurrentFileType)
        LoadFile(name, type);
    SetPosition(FPositionHistory[value]->Pos);
    PositionObj& first = *FPositionHistory[FirstOfSameFileRun(value, name)];
    if (first.FormData) {
        SetFormData(*first.FormData);
        // Form values are restored once; the stored copy is then dropped.
        first.FormData.reset();
    }
    FHistoryIndex = value;
    if (OnHistoryChange)
        OnHistoryChange(this);
}

void THTMLViewer::SetHistoryMaxCount(int value) {
    if (value == HistoryMaxCount || value < 0)
        return;
    // Shrinking clears the whole history rather than trimming it; growing keeps it.
    if (value < HistoryMaxCount)
        ClearHistory();
    HistoryMaxCount = value;
}

void THTMLViewer::ClearHistory() {
    const bool changed = FHistory.Count() > 0;
    FHistory.Clear();
    FTitleHistory.Clear();
    FPositionHistory.Clear();
    FHistoryIndex = 0;
    // Observers are told only when there was history to clear.
    if (changed && OnHistoryChange)
        OnHistoryChange(this);
}

} // namespace kx
