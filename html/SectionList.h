// The root of a loaded document. It is the top-level cell of the tree and holds what belongs to the
// document as a whole: the style sheet, the registries of links, forms, form controls, panels,
// image maps, element ids and tab order, the inline-border records, the background, and the
// owner (the host interface) through which the engine reaches the outside.
#pragma once

#include "html/Cell.h"
#include "html/DrawList.h"
#include "html/HtmlHost.h"
#include "html/HtmlTokenizer.h"
#include "html/HtmlUtil.h"
#include "html/StyleProps.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kx {

class TFontObj;
class TFormControlObj;
class ThtTextMeasure;
class THtmlParser;
class ThtmlForm;
class TPanelObj;
class TStyleList;
class ThvPanel;

using TScriptEvent = std::function<void(void* sender, const std::string& name, const std::string& language,
                                        const std::string& script)>;
using TPanelCreateEvent = std::function<void(void* sender, const std::string& aName, const std::string& aType,
                                             const std::string& src, ThvPanel* panel)>;
using TPanelDestroyEvent = std::function<void(void* sender, ThvPanel* panel)>;
using TPanelPrintEvent = std::function<void(void* sender, ThvPanel* panel, TBitmap& bitmap)>;
using TControlEnterEvent = std::function<void(void* sender)>;
// A form control's click, focus, blur or change, with the text of its ONCLICK, ONFOCUS, ONBLUR or
// ONCHANGE attribute.
using TObjectClickEvent = std::function<void(void* sender, TFormControlObj* obj, const std::string& onClick)>;
// A form submission: the action, target, encoding type, method and the name=value lines.
using TFormSubmitEvent = std::function<void(void* sender, const std::string& action,
                                            const std::string& target, const std::string& encType,
                                            const std::string& method, std::unique_ptr<TStringList> results)>;

// A link drawn on a copy made for device output: its URL, target and box.
using TLinkDrawnEvent =
    std::function<void(void* sender, const std::string& url, const std::string& target, const TRect& aRect)>;

// One inline element with borders or padding: where it starts and ends (source positions until the
// list is fixed up, document positions after), the element's identity and its box values in pixels.
struct InlineRec {
    int StartB = 0;
    int EndB = 999999;
    int IDB = 0;
    TMarginArray MargArray{};
};

class TInlineList : public TFreeList<InlineRec> {
public:
    explicit TInlineList(TSectionList* owner) : Owner(owner) {}
    TSectionList* Owner;
    bool NeedsConverting = true;
    void Clear() override;
    // Document positions where inline record i starts and ends (99999999 outside the list).
    int StartOf(int i);
    int EndOf(int i);

private:
    void AdjustValues();
};

// The explicit tab order: keys made of the tab index and the order of appearance, sorted, each
// naming a link run or a form control.
class TTabOrderList {
public:
    struct TEntry {
        std::string Key;
        TFontObj* Link = nullptr;
        TFormControlObj* Control = nullptr;
    };
    int Count() const { return static_cast<int>(FItems.size()); }
    const TEntry& Items(int i) const { return FItems[static_cast<std::size_t>(i)]; }
    // Adds under the key "%.5d%.3d" made of the tab index and the current count.
    void AddLink(int tabIndex, TFontObj* link);
    void AddControl(int tabIndex, TFormControlObj* control);
    void Remove(const void* object);
    void Clear() { FItems.clear(); }

private:
    void Insert(TEntry entry);
    std::vector<TEntry> FItems;
};

class TSectionList : public TCell, public TChPosRoot {
public:
    TSectionList(THtmlHost* owner = nullptr, QWidget* paintPanel = nullptr);
    ~TSectionList() override;
    TSectionList(const TSectionList&) = delete;
    TSectionList& operator=(const TSectionList&) = delete;

    bool ShowImages = true;
    bool Printing = false;
    int YOff = 0;
    bool YOffChange = false;
    int SelB = 0;
    int SelE = 0;
    std::string PreFontName;
    TColor LinkVisitedColor = clPurple;
    TColor LinkActiveColor = clRed;
    TColor HotSpotColor = clBlue;
    bool PrintTableBackground = false;
    bool PrintMonoBlack = false;
    THtmlHost* TheOwner; // the viewer; sender of every event
    QWidget* PPanel;     // the drawing surface that window controls live on
    TColor Background = clWhite;
    std::function<void()> OnBackgroundChange;
    std::string BackgroundName;
    PtPositionRec BackgroundPRec{};
    bool BackgroundFetched = false;
    TFreeList<ThtmlForm> htmlFormList;
    TFreeList<TMapItem> MapList;
    std::vector<TFormControlObj*> FormControlList; // not owned
    std::vector<TPanelObj*> PanelList;             // not owned
    std::vector<TFontObj*> LinkList;               // every link run, in document order; not owned
    TFontObj* ActiveLink = nullptr;
    bool LinksActive = false;
    TScriptEvent ScriptEvent;
    TPanelCreateEvent PanelCreateEvent;
    TPanelDestroyEvent PanelDestroyEvent;
    TPanelPrintEvent PanelPrintEvent;
    TControlEnterEvent ControlEnterEvent;
    TObjectClickEvent ObjectClick;
    TObjectClickEvent ObjectFocus;
    TObjectClickEvent ObjectBlur;
    TObjectClickEvent ObjectChange;
    TFormSubmitEvent SubmitForm;
    std::unique_ptr<TStyleList> Styles;
    TIDNameList IDNameList;
    TStringBitmapList* BitmapList = nullptr; // the image cache, shared with copies
    int SectionCount = 0;
    int CycleNumber = 0;
    int ProgressStart = 75;
    bool IsCopy = false;
    bool NoOutput = false;
    TTabOrderList TabOrderList;
    TInlineList InlineList;
    // Set by the builder's pre-pass for documents with more than 400 links: their links get no
    // keyboard stops.
    bool TooManyLinks = false;
    // FONT SIZE=1..7 in points for the document's default size.
    TFontSizeTables FontSizes;
    // While a parse fills the document: the parse, and the form that new controls join.
    THtmlParser* Parser = nullptr;
    ThtmlForm* CurrentForm = nullptr;
    // Set on copies made for device output: text and image drawing report each drawn link.
    TLinkDrawnEvent LinkDrawnEvent;
    // The text collector of a running selection walk, nullptr otherwise.
    SelTextCount* CB = nullptr;
    // Where a printed page ends: set by drawing to the bottom of the rectangle, moved up by
    // blocks, rows and lines that would be cut there.
    int PageBottom = 0;
    // A table row moved the page bottom on this page.
    bool PageShortened = false;
    // Nothing was placed on the page yet.
    bool FirstPageItem = true;
    // A caret line is drawn at the selection start when nothing is selected.
    bool ShowDummyCaret = false;
    // Images whose drawing waits for the end of a paint.
    TDrawList DrawList;
    // While a list item is laid out: where its first text line or table writes its base line.
    int* FirstLineHtPtr = nullptr;
    // The sections in document order, for finding a section by its y.
    std::vector<TSectionBase*> PositionList;

    // How the layout measures text: the canvas's own measure unless another was set.
    ThtTextMeasure& TextMeasure() const;
    void SetTextMeasure(ThtTextMeasure* measure) { FTextMeasure = measure; }

    // The sender of events: the owner.
    void* EventSender() const { return TheOwner; }
    // Empties the document (nothing while a parse is filling it).
    void Clear() override;
    // Empties the panel list and the form control list only.
    void ClearLists();
    void SetFonts(const std::string& name, const std::string& preName, int size, TColor color, TColor hot,
                  TColor visited, TColor active, TColor background, bool lnksActive, bool linkUnderline,
                  TFontCharset aCharSet, int marginHeight, int marginWidth);
    void SetBackground(TColor color);
    void SetBackgroundBitmap(const std::string& name, const PtPositionRec& aPrec);
    // Records the start or the end of an inline element that needs borders or padding.
    void ProcessInlines(int sIndex, TProperties& prop, bool start);
    void RemoveLink(TFontObj* link);

    int FindDocPos(int sourcePos, bool prev) override;
    bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) override;

private:
    ThtTextMeasure* FTextMeasure = nullptr;
};

} // namespace kx
