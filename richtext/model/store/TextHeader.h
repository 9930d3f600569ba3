// The page description of a rich-text document: paper size, orientation, margins and header and
// footer distances in twips, with their values in device pixels; the font table, colour table and
// tab-stop table that paragraphs and attributes point into by index; the document properties and
// the option sets that the readers and writers obey.
#pragma once

#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteTypes.h"

#include "platform/graphics/Color.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kx {

class TRteRTFText;

enum TOneStoreOption : std::uint8_t {
    soNoColorTableInRTF,
    soNoPageFormatInRTF,
    soHardLineBreaks,
    soNoNULLChar,
    soNoNumberCompatibilityText,
    soOnlyNumberCompatibilityText,
    soNoOutlineStyleTable,
    soNoHeaderText,
    soNoFooterText,
    soWordwrapInformation,
    soPagebreakInformation,
    soNewParInTableCell,
    soNoShadingInformation,
    soNoStyleTable,
    soAllStylesInCollection,
    soANSIFormfeedCode,
    soWordHyperLinkFormat,
};
using TStoreOptions = TRteSet<TOneStoreOption, std::uint32_t>;

enum TOneHTMLStoreOption : std::uint8_t {
    soOnlyHTMLBody,
    soNoBasefontTag,
    soAllFontInformation,
    soNoSPANBackgroundColor,
    soOnlyFieldTags,
};
using THTMLStoreOptions = TRteSet<TOneHTMLStoreOption, std::uint8_t>;

enum TOneLoadOption : std::uint8_t {
    loIgnoreDefaultTabstop,
    loIgnorePageSize,
    loIgnoreHeaderFooter,
    loIgnorePageMargins,
    loIgnoreOutlineStyles,
    loIgnoreFonts,
    loIgnoreFontSize,
    soIgnoreWordwrapInformation,
    loIgnoreColorTable,
    loPrintHeaderFooterParameter,
    loApplyParagraphStylesAfterReading,
    loAddReadParagraphStyles,
    loDontAddReadParagraphStyleNames,
    loOverwriteParagraphStyleAttr,
    loDontLockAttrDifferentToStyle,
    loANSIFormfeedCode,
};
using TLoadOptions = TRteSet<TOneLoadOption, std::uint16_t>;

enum TRteUnit : std::uint8_t { UnitCm, UnitIn, UnitPt, UnitPix };
enum TTabKind : std::uint8_t { tkLeft, tkRight, tkCenter, tkDecimal, tkAll };

struct TRteColorEntry {
    std::uint8_t Red = 0, Green = 0, Blue = 0;
    std::uint8_t Used = 0; // non-zero: the entry is in use
};

constexpr int RteFontSlots = 100; // slots 0-98 hold fonts; 99 answers "table full"
constexpr int RteUsableFonts = 99;
constexpr int RteTabSlots = 64;
constexpr int RteColorEntries = 256;
constexpr int RteFreeTabPos = 16777215; // position of a free slot when sorting

class TTextHeader {
public:
    TTextHeader();
    ~TTextHeader();
    TTextHeader(const TTextHeader&) = delete;
    TTextHeader& operator=(const TTextHeader&) = delete;

    // Restores the page from the defaults, the default colours and the default tab.
    void Clear();
    // Options, fonts, tab slots and the layout data of another header.
    void Assign(const TTextHeader& source);
    // Colour table, page size, margins and header/footer distances of another header.
    void CopyLayoutData(const TTextHeader& source);

    // ---- page and margins (twips) ----
    int GetPageWidth() const { return Landscape ? LayoutHeight : LayoutWidth; }
    int GetPageHeight() const { return Landscape ? LayoutWidth : LayoutHeight; }
    void SetPageWidth(int twips);
    void SetPageHeight(int twips);
    int GetLeftMargin() const { return LeftMargin; }
    int GetRightMargin() const { return RightMargin; }
    int GetTopMargin() const { return TopMargin; }
    int GetBottomMargin() const { return BottomMargin; }
    void SetLeftMargin(int twips);
    void SetRightMargin(int twips);
    void SetTopMargin(int twips);
    void SetBottomMargin(int twips);
    int GetMarginHeader() const { return MarginHeader; }
    int GetMarginFooter() const { return MarginFooter; }
    void SetMarginHeader(int twips) { MarginHeader = twips; }
    void SetMarginFooter(int twips) { MarginFooter = twips; }
    bool GetLandscape() const { return Landscape; }
    void SetLandscape(bool value);
    // Exchanges the laid-out width and height; the margins stay where they are.
    void SwapLayout();
    TRtePageSettings GetPageSize() const { return PageSize; }
    void SetPageSize(TRtePageSettings value);
    TRtePageSettings GetDefaultPageSize() const { return DefaultPageSize; }
    void SetDefaultPageSize(TRtePageSettings value);
    int GetTabDefault() const { return DefaultTabstop; }
    void SetTabDefault(int twips);

    void BeginUpdate() { UpdateLocked = true; }
    void EndUpdate();
    // Unless updates are suspended: RecalcLayout, then the page-info callback.
    void UpdatePageInfo();
    // Page size, margins and header/footer distances in pixels.
    void RecalcLayout();
    // Default tab, tab stops and text area in pixels.
    void ReCalculateTabs();

    // ---- fonts and colours ----
    int AddFontName(const std::string& name) { return AddFontNameCharset(name, -1); }
    // Slot of the font (0-98), stored in the first free slot when new; 99 when the table is full.
    int AddFontNameCharset(const std::string& name, int charset);
    void SetFontCharset(int index, int charset);
    // The colour-table index of a colour, adding it when no entry is near; false only when a new
    // entry is needed and none is free. The third argument is not used.
    bool FindMatchingColor(TColor color, bool useAll256, bool unused, int& index);

    // ---- tab stops (twips) ----
    int FindTab(int& pos, TTabKind kind);
    int FindMatchingTab(int pos, TTabKind kind, TTabSet set);
    int AddTab(int pos, TTabKind kind);
    TTabSet RemoveTab(int pos, TTabKind kind);
    void RemoveAllTabs();
    TTabSet AllTabs();
    void SortTabs();
    int RoundTwips(int pos) const;

    // ---- published values ----
    TStoreOptions StoreOptions;
    THTMLStoreOptions HTMLStoreOptions;
    TLoadOptions LoadOptions;
    std::string Title, Subject, Comment;
    TRteUnit UsedUnit = UnitCm;
    bool RoundTabs = true;
    int RoundTabsDivForInch = 90;
    int RoundTabsDivForCm = 144;
    char32_t DecimalTabChar = 0;
    bool PrintHeaderFooterInPageMargins = true;
    int DefaultPageWidth = 12240, DefaultPageHeight = 15840;
    int DefaultTopMargin = 1440, DefaultBottomMargin = 1440;
    int DefaultLeftMargin = 1880, DefaultRightMargin = 1880;
    int DefaultMarginHeader = 720, DefaultMarginFooter = 720;
    bool DefaultLandscape = false;

    // ---- internal state ----
    std::string Databases, InitCode;
    bool UpdateLocked = false;
    TRtePageSettings DefaultPageSize = rte_Custom;
    TRtePageSettings PageSize = rte_Custom;
    std::function<void(bool)> OnPageInfoChanged;
    std::array<TRteColorEntry, RteColorEntries> ColorTable{};
    int XPixelsPerInch = 0;
    int PageGap = 282;
    int FontPixelsPerInch = 0;
    int YPixelsPerInch = 0;
    int TextWidthPixels = 0, TextHeightPixels = 0;
    int DefaultTabPixels = 0;
    std::function<void()> OnTabsFull;
    bool RichMode = true;
    TRteRTFText* Owner = nullptr;
    std::array<std::string, RteFontSlots> FontNames;
    std::array<int, RteFontSlots> FontPitchFamily{};
    std::array<int, RteFontSlots> FontCharsets{};
    std::array<int, RteTabSlots> TabPos{};
    std::array<int, RteTabSlots> TabPixels{};
    std::array<TTabKind, RteTabSlots> TabKinds{};
    std::array<int, RteTabSlots> TabOrder{};
    TTabSet TabSet = 0;
    // The laid-out page: in landscape LayoutWidth is the paper's height.
    int LayoutWidth = 0, LayoutHeight = 0;
    int LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    bool FacingPages = false;
    int DefaultTabstop = 0;
    int MarginHeader = 0, MarginFooter = 0;
    bool Landscape = false;
    // Pixel values of RecalcLayout.
    int PageWidthPixels = 0, PageHeightPixels = 0;
    int LeftMarginPixels = 0, RightMarginPixels = 0, TopMarginPixels = 0, BottomMarginPixels = 0;
    int MarginHeaderPixels = 0, MarginFooterPixels = 0;
    std::string LoadFormatName;
    TTabKind DefaultTabKind = tkLeft;
    TTabSet EditTabSet = 0;
    bool NoTabRounding = false;

private:
    int InternAddTab(int pos, TTabKind kind);
    int SearchTab(int pos, TTabKind kind, const TTabSet* set) const;
};

} // namespace kx
