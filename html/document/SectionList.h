// The root of a loaded document. It is the top-level cell of the tree and holds what belongs to the
// document as a whole: the style sheet, the registries of links, forms, form controls, panels,
// image maps, element ids and tab order, the inline-border records, the background, and the
// owner (the host interface) through which the engine reaches the outside.
#pragma once

#include "html/document/Cell.h"
#include "html/document/DrawList.h"
#include "html/document/HtmlHost.h"
#include "html/document/ImageMap.h"
#include "html/document/ImageObj.h"
#include "html/styles/StyleProps.h"
#include "html/styles/StyleValues.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/StringList.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace kx {

class TFontObj;
class TFormControlObj;
class ThtTextMeasure;
class ThtmlForm;
class TPanelObj;
class TParseContext;
class TStyleList;
class ThvPanel;

using TScriptEvent = std::function<void(void* sender, const std::string& name, const std::string& language,
                                        const std::string& script)>;
using TPanelCreateEvent = std::function<void(void* sender, const std::string& aName, const std::string& aType,
                                             const std::string& src, ThvPanel* panel)>;
using TPanelDestroyEvent = std::function<void(void* sender, ThvPanel* panel)>;
using TPanelPrintEvent = std::function<void(void* sender, ThvPanel* panel, TBitmap& bitmap)>;
// A form control or a link took the keyboard focus (one of the two is given).
using TControlEnterEvent = std::function<void(TFormControlObj* control, TFontObj* link)>;
// A file input's Browse button: the handler may replace the file name s.
using TFileBrowseEvent = std::function<void(void* sender, TFormControlObj* obj, std::string& s)>;
// A form control's click, focus, blur or change, with the text of its ONCLICK, ONFOCUS, ONBLUR or
// ONCHANGE attribute.
using TObjectClickEvent = std::function<void(void* sender, TFormControlObj* obj, const std::string& onClick)>;
// A form submission: the action, target, encoding type, method and the name=value lines.
using TFormSubmitEvent = std::function<void(void* sender, const std::string& action,
                                            const std::string& target, const std::string& encType,
                                            const std::string& method, std::unique_ptr<TStringList> results)>;

// An image by name as a bitmap: the handler may give a new bitmap and, with a colour other than -1,
// the colour that is transparent in it.
using TGetBitmapEvent = std::function<void(void* sender, const std::string& src,
                                           std::unique_ptr<TBitmap>& bitmap, TColor& color)>;
// An image by name as the bytes of its file: the handler gives a stream that stays its own, leaves
// nullptr to have the file of that name read, or gives WaitStream() to deliver the data later.
using TGetImageEvent = std::function<void(void* sender, const std::string& src, TMemoryStream*& stream)>;
// A picture whose bytes the image request gave but that cannot be shown (damaged, or of no kind
// the engine reads): its name and why, in one line. It shows as the error picture.
using TImageUnreadableEvent =
    std::function<void(void* sender, const std::string& src, const std::string& reason)>;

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

class TSectionList : public TCell, public TChPosRoot, public TImageRoot {
public:
    TSectionList(THtmlHost* owner = nullptr, QWidget* paintPanel = nullptr);
    // A copy for printing and device output: the same sections, flags, colours and callbacks, the
    // image cache and the inline records of the original; registries and background of its own.
    explicit TSectionList(const TSectionList& list);
    ~TSectionList() override;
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
    // The fetched background picture and its mask (the image cache's), or nullptr.
    TBitmap* BackgroundBitmap = nullptr;
    TBitmap* BackgroundMask = nullptr;
    std::string BackgroundName;
    PtPositionRec BackgroundPRec{};
    bool BackgroundFetched = false;
    TFreeList<ThtmlForm> htmlFormList;
    TFreeList<TMapItem> MapList;
    std::vector<TFormControlObj*> FormControlList; // not owned
    std::vector<TPanelObj*> PanelList;             // not owned
    std::vector<TFontObj*> LinkList;               // every link run, in document order; not owned
    TFontObj* ActiveLink = nullptr;
    TImageObj* ActiveImage = nullptr;
    bool LinksActive = false;
    TGetBitmapEvent GetBitmap;
    TGetImageEvent GetImage;
    TImageUnreadableEvent ImageUnreadable;
    TScriptEvent ScriptEvent;
    TPanelCreateEvent PanelCreateEvent;
    TPanelDestroyEvent PanelDestroyEvent;
    TPanelPrintEvent PanelPrintEvent;
    TControlEnterEvent ControlEnterEvent;
    TObjectClickEvent ObjectClick;
    TObjectClickEvent ObjectFocus;
    TObjectClickEvent ObjectBlur;
    TObjectClickEvent ObjectChange;
    TFileBrowseEvent FileBrowse;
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
    TParseContext* Parser = nullptr;
    ThtmlForm* CurrentForm = nullptr;
    // Set on copies made for device output: text and image drawing report each drawn link.
    TLinkDrawnEvent LinkDrawnEvent;
    // The text collector of a running selection walk, nullptr otherwise.
    SelTextCount* CB = nullptr;
    // Where a printed page ends: set by drawing to the bottom of the rectangle, moved up by
    // blocks, rows and lines that would be cut there.
    int PageBottom = 0;
    // While a table draws its rows on a printed page whose end it found before: the end the page
    // had when the table asked, against which the rows and the blocks of their cells judge their
    // page-break rules again, so that drawing makes of them what the question made (a kept row that
    // fitted above that end stays on the page when another one moves the end up); 0 at other times.
    int PageBottomAsked = 0;
    // The page end that the page-break rules of what is drawn now are judged against.
    int RulesBottom() const { return PageBottomAsked > 0 ? PageBottomAsked : PageBottom; }
    // The lowest y that the lines printed whole on the page reach: lines of a table cell beside one
    // whose line moved to the next page print whole below the page's end.
    int PrintedBottom = 0;
    // Where what a printed page shows ends: below its last whole line.
    int PrintedEnd() const { return std::max(PageBottom, PrintedBottom); }
    // What the page drawn before showed ends here: a line that starts above the page and ends
    // above this printed whole there.
    int PrintedBefore = 0;
    // Nothing was placed on the page yet.
    bool FirstPageItem = true;
    // A caret line is drawn at the selection start when nothing is selected.
    bool ShowDummyCaret = false;
    // Images whose drawing waits for the end of a paint.
    TDrawList DrawList;
    // While a list item is laid out: where its first text line or table writes its base line.
    int* FirstLineHtPtr = nullptr;
    // Nested tables: the depth of the table being laid out, and whether the outermost table is
    // placing its cells' contents (only then do the tables inside them place theirs). Every layout
    // pass starts them at 0 and false.
    int TableNestLevel = 0;
    bool InLogic2 = false;
    // The placeholders that the tables of the document may still put into their grids for cells
    // spanning columns and rows. Spans are cut where it runs out, so that a small page cannot ask
    // for millions of grid positions (a placeholder costs about 2 KB).
    static constexpr int MaxTablePlaceholders = 100000;
    int PlaceholderBudget = MaxTablePlaceholders;
    // The sections in document order, for finding a section by its y.
    std::vector<TSectionBase*> PositionList;
    // Drives GIF animation (screen root only, from its first layout on).
    std::unique_ptr<QTimer> Timer;

    // How the layout measures text: the canvas's own measure unless another was set.
    ThtTextMeasure& TextMeasure() const;
    void SetTextMeasure(ThtTextMeasure* measure) { FTextMeasure = measure; }

    // The sender of events: the owner.
    void* EventSender() const { return TheOwner; }
    // Empties the document (nothing while a parse is filling it).
    void Clear() override;
    // The layout pass; returns the document height.
    int DoLogic(TCanvas& canvas, int y, int width, int aHeight, int blHt, int& scrollWidth,
                int& curs) override;
    // Draws what falls in aRect with the vertical offset applied; page bottom and first-on-page are
    // set for the print loop.
    int Draw(TCanvas& canvas, const TRect& aRect, int clipWidth, int x, int y, int xRef, int yRef) override;
    // Hit test that keeps the active link and image up to date.
    TguResultSet GetURL(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& urlTarg,
                        TImageFormControlObj*& formControl, std::string& aTitle) override;
    void LButtonDown(bool down);
    void CancelActives();
    void SetYOffset(int y);
    void HideControls();
    void AdjustFormControls();
    // The animation timer's tick.
    void CheckGIFList();
    // The background picture, looked up once per document.
    TBitmap* GetBackgroundBitmap();
    // Tells the unreadable-picture handler why a picture's bytes gave none (nothing for no reason).
    void ReportUnreadable(const std::string& src, const std::string& failure) const;
    // Delivers an image that was delayed; reformat tells whether the layout must be redone.
    void InsertImage(const std::string& src, TMemoryStream* imageStream, bool& reformat);
    // The last section of the position list at or above pos, its y and index; nullptr when none.
    TSectionBase* FindSectionAtPosition(int pos, int& topPos, int& index);
    // The current values of every form (nullptr when there is no form); the caller owns it.
    std::unique_ptr<TFreeList<TStringList>> GetFormcontrolData();
    void SetFormcontrolData(const TFreeList<TStringList>& t);

    // The image lookup for every image of the document.
    TGraphic* GetTheBitmap(const std::string& bmName, const std::string& key, Transparency& transparent,
                           TBitmap*& aMask, bool& fromCache, bool& delay) override;
    bool ImageRequestAssigned() const override { return GetBitmap || GetImage; }
    void EnableAnimationTimer() override;
    bool LinkDrawnAssigned() const override { return static_cast<bool>(LinkDrawnEvent); }
    void LinkDrawn(const std::string& url, const std::string& target, const TRect& aRect) override {
        if (LinkDrawnEvent)
            LinkDrawnEvent(EventSender(), url, target, aRect);
    }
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
    // A cursor at or past the end of the document is placed 15 pixels right of the last character.
    bool CursorToXY(TCanvas* canvas, int cursor, int& x, int& y) override;
    // Selection walks over the sections the selection touches: the number of selected characters,
    // the selected text into a buffer (its length, 0 and an empty buffer when nothing is
    // selected), and the plain text put on the clipboard (also returned).
    int GetSelLength();
    int GetSelTextBuf(char16_t* buffer, int bufSize);
    std::u16string CopyToClipboardA(int leng);

    // The inline records text drawing reads: the original's for a copy.
    TInlineList& Inlines() { return SharedInlines ? *SharedInlines : InlineList; }

private:
    // The selection walk with the collector set as CB for its duration.
    void CollectSelection(SelTextCount& collector);
    ThtTextMeasure* FTextMeasure = nullptr;
    TInlineList* SharedInlines = nullptr;
};

} // namespace kx
