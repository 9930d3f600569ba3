/*
 * Keeps a document's page in twips and converts it to device pixels, and keeps the font, colour
 * and tab-stop tables. Clear rebuilds the page from the Default* values. Each setter stores twips
 * and then calls UpdatePageInfo, which recalculates the pixels and raises OnPageInfoChanged unless
 * BeginUpdate has locked updates. Tab stops live in fixed slots, where position 0 marks a free
 * slot; SortTabs keeps TabOrder in position order, and TabSet reports the slots touched by the
 * last add, remove or AllTabs call. FindMatchingColor returns the nearest colour entry, or adds a
 * new one when none is close.
 */
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Arith.h"
#include "platform/core/StringList.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kx {

namespace {

// Sixteen colours packed into one integer each; Clear splits them into red, green and blue bytes
// with the shifts >>16 and >>8 and fills the first 16 table entries from them.
constexpr std::uint32_t DefaultColors[16] = {0x000000, 0xFF0000, 0x008000, 0x0000FF, 0xFFFF00, 0xFF00FF,
                                             0x800080, 0x800000, 0x00FF00, 0x00FFFF, 0x008080, 0x000080,
                                             0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};

} // namespace

// Charsets start at -1 before Clear runs, because Clear never resets them; -1 lets
// AddFontNameCharset match a slot for any charset.
TTextHeader::TTextHeader() {
    FontCharsets.fill(-1);
    Clear();
    LoadFormatName = "AUTO";
}

TTextHeader::~TTextHeader() {
    RemoveAllTabs();
}

// Font names are cleared from slot 1 on, so slot 0 keeps its name. Charsets, pitch families and
// tab positions are left as they are; only TabOrder is reset.
void TTextHeader::Clear() {
    for (int i = 1; i < RteUsableFonts; ++i)
        FontNames[i].clear();
    for (int i = 0; i < RteTabSlots; ++i)
        TabOrder[i] = i;

    // The default paper grows until the default margins leave at least 100 twips of text. With
    // margins of 1880 + 1880, a default width of 3000 becomes 3860.
    DefaultPageWidth = std::max(DefaultPageWidth, DefaultLeftMargin + DefaultRightMargin + 100);
    DefaultPageHeight = std::max(DefaultPageHeight, DefaultTopMargin + DefaultBottomMargin + 100);

    LayoutWidth = DefaultPageWidth;
    LayoutHeight = DefaultPageHeight;
    LeftMargin = DefaultLeftMargin;
    RightMargin = DefaultRightMargin;
    TopMargin = DefaultTopMargin;
    BottomMargin = DefaultBottomMargin;
    MarginHeader = DefaultMarginHeader;
    MarginFooter = DefaultMarginFooter;
    // Facing pages belong to a document, like its page: the next one decides its own.
    FacingPages = false;
    // Landscape is forced false first, because SwapLayout flips it; a landscape default then ends
    // up true, with width and height exchanged.
    Landscape = false;
    if (DefaultLandscape)
        SwapLayout();
    // Calls RecalcLayout directly rather than UpdatePageInfo, so this step raises no page-info
    // callback.
    RecalcLayout();

    // All 256 entries are zeroed, which marks them unused; then only the first 16 are filled and
    // marked used.
    ColorTable.fill(TRteColorEntry{});
    for (int i = 0; i < 16; ++i) {
        ColorTable[i].Red = std::uint8_t(DefaultColors[i] >> 16);
        ColorTable[i].Green = std::uint8_t(DefaultColors[i] >> 8);
        ColorTable[i].Blue = std::uint8_t(DefaultColors[i]);
        ColorTable[i].Used = 1;
    }

    // A default tab is set only when none exists: 360 twips (a quarter inch) in inch units, or 254
    // twips in cm. SetTabDefault may raise the page-info callback.
    if (DefaultTabstop == 0)
        SetTabDefault(UsedUnit == UnitCm ? 254 : 360);
    DefaultTabKind = tkLeft;
}

void TTextHeader::Assign(const TTextHeader& source) {
    if (&source == this)
        return;
    // The option sets are copied before Clear runs, and Clear does not touch them.
    HTMLStoreOptions = source.HTMLStoreOptions;
    StoreOptions = source.StoreOptions;
    LoadOptions = source.LoadOptions;
    Clear();
    // Only named font slots are copied. A slot that is empty in the source keeps this header's
    // charset and pitch family.
    for (int i = 0; i < RteUsableFonts; ++i)
        if (!source.FontNames[i].empty()) {
            FontNames[i] = source.FontNames[i];
            FontPitchFamily[i] = source.FontPitchFamily[i];
            FontCharsets[i] = source.FontCharsets[i];
        }
    TabPos = source.TabPos;
    TabPixels = source.TabPixels;
    TabKinds = source.TabKinds;
    TabOrder = source.TabOrder;
    // Runs last, so that its UpdatePageInfo sees the copied tab and font data as well.
    CopyLayoutData(source);
}

void TTextHeader::CopyLayoutData(const TTextHeader& s) {
    ColorTable = s.ColorTable;
    LayoutWidth = s.LayoutWidth;
    LayoutHeight = s.LayoutHeight;
    LeftMargin = s.LeftMargin;
    RightMargin = s.RightMargin;
    TopMargin = s.TopMargin;
    BottomMargin = s.BottomMargin;
    FacingPages = s.FacingPages;
    DefaultTabstop = s.DefaultTabstop;
    MarginHeader = s.MarginHeader;
    MarginFooter = s.MarginFooter;
    Landscape = s.Landscape;
    DefaultPageWidth = s.DefaultPageWidth;
    DefaultPageHeight = s.DefaultPageHeight;
    DefaultTopMargin = s.DefaultTopMargin;
    DefaultBottomMargin = s.DefaultBottomMargin;
    DefaultLeftMargin = s.DefaultLeftMargin;
    DefaultRightMargin = s.DefaultRightMargin;
    DefaultMarginHeader = s.DefaultMarginHeader;
    DefaultMarginFooter = s.DefaultMarginFooter;
    // Recomputed from this header's own resolution rather than copied, since the two headers may
    // differ: 720 twips at 96 pixels per inch gives 48 pixels.
    DefaultTabPixels = MulDiv(DefaultTabstop, XPixelsPerInch, 1440);
    PrintHeaderFooterInPageMargins = s.PrintHeaderFooterInPageMargins;
    UpdatePageInfo();
}

// ---- page and margins -------------------------------------------------------------------------------

void TTextHeader::SetPageWidth(int twips) {
    (Landscape ? LayoutHeight : LayoutWidth) = twips;
    // Any size set directly marks the page as custom. In landscape the paper width is stored in
    // LayoutHeight, which is why the field is chosen by Landscape.
    PageSize = rte_Custom;
    UpdatePageInfo();
}

void TTextHeader::SetPageHeight(int twips) {
    (Landscape ? LayoutWidth : LayoutHeight) = twips;
    PageSize = rte_Custom;
    UpdatePageInfo();
}

void TTextHeader::SetLeftMargin(int twips) {
    LeftMargin = twips;
    UpdatePageInfo();
}
void TTextHeader::SetRightMargin(int twips) {
    RightMargin = twips;
    UpdatePageInfo();
}
void TTextHeader::SetTopMargin(int twips) {
    TopMargin = twips;
    UpdatePageInfo();
}
void TTextHeader::SetBottomMargin(int twips) {
    BottomMargin = twips;
    UpdatePageInfo();
}

void TTextHeader::SetLandscape(bool value) {
    // SwapLayout toggles the flag, so an unchanged value must do nothing.
    if (value == Landscape)
        return;
    SwapLayout();
    UpdatePageInfo();
}

// Does not notify anyone; SetLandscape adds the UpdatePageInfo call itself.
void TTextHeader::SwapLayout() {
    std::swap(LayoutWidth, LayoutHeight);
    Landscape = !Landscape;
    RecalcLayout();
}

// For rte_Custom the default width and height are left as they are. Nothing is recalculated,
// because only Clear reads the defaults.
void TTextHeader::SetDefaultPageSize(TRtePageSettings value) {
    if (value != rte_Custom)
        RtePageSizeTwips(value, DefaultPageWidth, DefaultPageHeight);
    DefaultPageSize = value;
}

// Each of the two setters calls UpdatePageInfo, so the callback fires twice unless updates are
// locked. SetPageWidth also sets PageSize to rte_Custom, which is why the named size is assigned
// after both calls.
void TTextHeader::SetPageSize(TRtePageSettings value) {
    if (value != rte_Custom) {
        int w = 0, h = 0;
        RtePageSizeTwips(value, w, h);
        SetPageWidth(w);
        SetPageHeight(h);
    }
    PageSize = value;
}

void TTextHeader::SetTabDefault(int twips) {
    DefaultTabstop = twips;
    DefaultTabPixels = MulDiv(twips, XPixelsPerInch, 1440);
    UpdatePageInfo();
}

// The lock is a plain flag with no count: a single EndUpdate unlocks after any number of
// BeginUpdate calls, and it always recalculates and notifies.
void TTextHeader::EndUpdate() {
    UpdateLocked = false;
    UpdatePageInfo();
}

void TTextHeader::UpdatePageInfo() {
    if (UpdateLocked)
        return;
    RecalcLayout();
    if (OnPageInfoChanged)
        OnPageInfoChanged(true);
}

void TTextHeader::RecalcLayout() {
    // The device resolutions are swapped in landscape because LayoutWidth then holds the paper's
    // height. At 96 pixels per inch, 12240 twips gives 816 pixels.
    const int xres = Landscape ? YPixelsPerInch : XPixelsPerInch;
    const int yres = Landscape ? XPixelsPerInch : YPixelsPerInch;
    // The header and footer distances are raised to at least 254 twips here, and the stored twips
    // change with them.
    MarginHeader = std::max(MarginHeader, 254);
    MarginFooter = std::max(MarginFooter, 254);
    PageWidthPixels = MulDiv(LayoutWidth, xres, 1440);
    LeftMarginPixels = MulDiv(LeftMargin, xres, 1440);
    RightMarginPixels = MulDiv(RightMargin, xres, 1440);
    PageHeightPixels = MulDiv(LayoutHeight, yres, 1440);
    TopMarginPixels = MulDiv(TopMargin, yres, 1440);
    BottomMarginPixels = MulDiv(BottomMargin, yres, 1440);
    MarginHeaderPixels = MulDiv(MarginHeader, yres, 1440);
    MarginFooterPixels = MulDiv(MarginFooter, yres, 1440);
    TextWidthPixels = PageWidthPixels - LeftMarginPixels - RightMarginPixels;
    TextHeightPixels = PageHeightPixels - TopMarginPixels - BottomMarginPixels;
}

// Recomputes the tab and text-area pixels after a resolution change. The text area is computed in
// a single MulDiv of the twips difference, without the landscape swap.
void TTextHeader::ReCalculateTabs() {
    DefaultTabPixels = MulDiv(DefaultTabstop, XPixelsPerInch, 1440);
    for (int i = 0; i < RteTabSlots; ++i)
        TabPixels[i] = MulDiv(TabPos[i], XPixelsPerInch, 1440);
    TextWidthPixels = MulDiv(LayoutWidth - LeftMargin - RightMargin, XPixelsPerInch, 1440);
    TextHeightPixels = MulDiv(LayoutHeight - TopMargin - BottomMargin, YPixelsPerInch, 1440);
}

// ---- fonts and colours ------------------------------------------------------------------------------

int TTextHeader::AddFontNameCharset(const std::string& name, int charset) {
    // The first empty slot ends the search, so a name is matched only in the slots before the
    // first gap. Symbol fonts always get charset 2, whatever charset was asked for.
    for (int i = 0; i < RteUsableFonts; ++i) {
        if (FontNames[i].empty()) {
            FontNames[i] = name;
            const bool symbol = CompareTextIgnoreCase(name, "wingdings") == 0 ||
                                CompareTextIgnoreCase(name, "webdings") == 0 ||
                                CompareTextIgnoreCase(name, "symbol") == 0;
            FontCharsets[i] = symbol ? 2 : charset;
            return i;
        }
        // A font asked for without a charset (-1) takes the slot of that name whatever its charset:
        // otherwise every such request would fill another slot until the table runs out.
        if (CompareTextIgnoreCase(FontNames[i], name) == 0 &&
            (FontCharsets[i] == charset || FontCharsets[i] == -1 || charset == -1))
            return i;
    }
    // The reserved last slot, which the caller reads as "table full".
    return RteUsableFonts;
}

void TTextHeader::SetFontCharset(int index, int charset) {
    if (index >= 0 && index < RteUsableFonts)
        FontCharsets[index] = charset;
}

bool TTextHeader::FindMatchingColor(TColor color, bool useAll256, bool /*unused*/, int& index) {
    index = -1;
    const int searchEnd = useAll256 ? 255 : 15;
    const int addFirst = useAll256 ? 17 : 1;
    // Zero and the window-text colour always map to entry 0, without a search.
    if (color == 0 || color == rteClWindowText) {
        index = 0;
        return true;
    }
    const TColor rgb = ColorToRGB(color);
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    long long best = LLONG_MAX;
    bool unusedSeen = false;
    for (int i = 0; i <= searchEnd; ++i) {
        const TRteColorEntry& e = ColorTable[i];
        // When all 256 entries are searched, the first 16 count as used even if they are not
        // flagged. New entries are then added from 17 on, otherwise from 1 on.
        if (!e.Used && !(useAll256 && i < 16)) {
            unusedSeen = true;
            continue;
        }
        const long long dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
        const long long d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            index = i;
            if (d == 0)
                break;
        }
    }
    // A new entry is added only if an unused one was seen and the nearest is more than 256 away in
    // squared RGB distance. A difference of 16 in one channel (256) reuses the entry; a difference
    // of 10 in each channel (300) adds a new one. Without unused entries, the nearest used entry
    // is returned however far away it is.
    if (unusedSeen && best > 256) {
        for (int i = addFirst; i <= searchEnd; ++i)
            if (!ColorTable[i].Used) {
                ColorTable[i] = TRteColorEntry{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 1};
                index = i;
                return true;
            }
        return false;
    }
    if (index < 0)
        return false;
    ColorTable[index].Used = 1;
    return true;
}

// ---- tab stops ---------------------------------------------------------------------------------------

int TTextHeader::RoundTwips(int pos) const {
    // Rounding is skipped when it is switched off or no resolution is known.
    if (!RoundTabs || XPixelsPerInch <= 0)
        return pos;
    const int step = UsedUnit != UnitCm ? RoundTabsDivForInch : RoundTabsDivForCm;
    if (step == 0)
        return pos;
    int result;
    // Positions from 5 up to one step below the step size are lifted to one full step, so they do
    // not round to 0, which would mean a free slot.
    if (pos > 4 && pos < step) {
        result = step;
    } else {
        // Rounds to the nearest step, with halves going up. With step 90, a position of 140 gives
        // 185/90 = 2, so 180; a position of 130 gives 175/90 = 1, so 90.
        const long long v = (long long)pos + step / 2;
        long long q = v / step;
        // C++ division truncates toward zero, so the decrement turns the result into a floor for
        // negative values.
        if (v % step != 0 && v < 0)
            --q; // round down, also for negative values
        result = int(q * step);
    }
    // A result within one step of the text width snaps to it exactly: with a text width of
    // 12240-1880-1880 = 8480, step 144 and a result of 8496, the difference is 16, so the function
    // returns 8480.
    const int textWidth = GetPageWidth() - LeftMargin - RightMargin;
    if (std::abs((long long)result - textWidth) > step)
        return result;
    return textWidth;
}

// Returns the first match in slot order, not in position order. tkAll matches any kind, and a null
// set allows every slot.
int TTextHeader::SearchTab(int pos, TTabKind kind, const TTabSet* set) const {
    for (int i = 0; i < RteTabSlots; ++i)
        if (TabPos[i] == pos && (kind == tkAll || TabKinds[i] == kind) && (!set || (*set & TabBit(i))))
            return i;
    return -1;
}

int TTextHeader::FindTab(int& pos, TTabKind kind) {
    int slot = SearchTab(pos, kind, nullptr);
    // Only when the exact search fails is pos replaced by its rounded value, so the caller
    // receives the position the tab was found at.
    if (slot < 0 && !NoTabRounding) {
        pos = RoundTwips(pos);
        slot = SearchTab(pos, kind, nullptr);
    }
    return slot;
}

int TTextHeader::FindMatchingTab(int pos, TTabKind kind, TTabSet set) {
    int slot = SearchTab(pos, kind, &set);
    if (slot < 0 && !NoTabRounding)
        slot = SearchTab(RoundTwips(pos), kind, &set);
    return slot;
}

int TTextHeader::AddTab(int pos, TTabKind kind) {
    TabSet = 0;
    return InternAddTab(pos, kind);
}

int TTextHeader::InternAddTab(int pos, TTabKind kind) {
    struct TClearRounding {
        bool& Flag;
        ~TClearRounding() { Flag = false; }
    } clear{NoTabRounding};
    // Position 0 marks a free slot, so positions of 0 or below are refused with -1.
    if (pos <= 0)
        return -1;
    int slot = FindTab(pos, kind);
    // An existing tab at the same (possibly rounded) position and kind is reused instead of added
    // twice.
    if (slot >= 0) {
        TabSet |= TabBit(slot);
        return slot;
    }
    auto freeSlot = [this] {
        for (int i = 0; i < RteTabSlots; ++i)
            if (TabPos[i] == 0)
                return i;
        return -1;
    };
    slot = freeSlot();
    // OnTabsFull gets one chance to free slots before the add gives up.
    if (slot < 0 && OnTabsFull) {
        OnTabsFull();
        slot = freeSlot();
    }
    if (slot < 0)
        return -1;
    TabPos[slot] = pos;
    TabPixels[slot] = MulDiv(pos, XPixelsPerInch, 1440);
    // tkAll is stored as the default kind, since a stored tab needs a real kind.
    TabKinds[slot] = kind == tkAll ? DefaultTabKind : kind;
    TabSet |= TabBit(slot);
    SortTabs();
    return slot;
}

// Returns the removed slot's bit, or an empty set when no tab matched.
TTabSet TTextHeader::RemoveTab(int pos, TTabKind kind) {
    TabSet = 0;
    const int slot = FindTab(pos, kind);
    if (slot >= 0) {
        TabPos[slot] = 0;
        TabPixels[slot] = 0;
        TabKinds[slot] = tkLeft;
        TabSet = TabBit(slot);
        SortTabs();
    }
    return TabSet;
}

// Leaves TabSet unchanged.
void TTextHeader::RemoveAllTabs() {
    for (int i = 0; i < RteTabSlots; ++i) {
        TabPos[i] = 0;
        TabPixels[i] = 0;
        TabKinds[i] = tkLeft;
        TabOrder[i] = i;
    }
}

TTabSet TTextHeader::AllTabs() {
    TabSet = 0;
    for (int i = 0; i < RteTabSlots; ++i)
        if (TabPos[i] != 0)
            TabSet |= TabBit(i);
    return TabSet;
}

void TTextHeader::SortTabs() {
    for (int i = 0; i < RteTabSlots; ++i)
        TabOrder[i] = i;
    // Free slots sort last because their key is RteFreeTabPos. The bubble sort keeps equal
    // positions in slot order.
    auto key = [this](int slot) { return TabPos[slot] == 0 ? RteFreeTabPos : TabPos[slot]; };
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int i = 0; i < RteTabSlots - 1; ++i)
            if (key(TabOrder[i]) > key(TabOrder[i + 1])) {
                std::swap(TabOrder[i], TabOrder[i + 1]);
                exchanged = true;
            }
    }
}

} // namespace kx
