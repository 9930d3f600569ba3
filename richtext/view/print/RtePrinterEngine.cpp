// The print engine's settings, page list, document nesting and printer settings.
#include "richtext/view/print/RtePrinterEngine.h"

#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"
#include "richtext/view/print/RtePrinterWrapper.h"

#include "platform/core/Arith.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/DeviceMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {

// These are shared by every engine. RteIsPrinting is the nesting depth of the open print document.
std::int32_t RteIsPrinting = 0;
bool RteNewNewPage = false;
std::int32_t RtePrintPageNumber = 0;
std::int32_t RtePrintTitleCounter = 0;
bool RteDuplexSwitchedOn = false;
Q_LOGGING_CATEGORY(RtePrintLog, "kx.richtext.print")

namespace {

// A string that StrToInt rejects gives false and leaves the caller's default.
bool ConvertInt(const std::string& s, int& value) {
    try {
        value = StrToInt(s);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Twips (566.929 to the centimetre) in tenths of a millimetre.
int TwipsToTenthMm(int twips) {
    // Example: 11906 twips / 566.929 × 100 gives 2100 tenths of a millimetre.
    return int(std::lround(twips / 566.929 * 100));
}

} // namespace

int RteBreakNumbersStringUp(const std::string& text, TRteNumberStringElement* elements, int capacity) {
    // Every slot is cleared first, so unused ones read From 0, To 0.
    for (int i = 0; i < capacity; ++i)
        elements[i] = TRteNumberStringElement{};
    int used = 0;
    std::size_t start = 0;
    while (used < capacity) {
        const std::size_t comma = text.find(',', start);
        // Each comma-separated token is a single number or a From-To range. Example: "1,3-5,x,8"
        // gives {1,0}, {3,5}, {8,0} and returns 3. A non-numeric single token takes no slot, and
        // an unreadable range end stays 0.
        const std::string token =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = token.find('-');
        if (dash != std::string::npos) {
            TRteNumberStringElement& e = elements[used++];
            int v = 0;
            if (ConvertInt(token.substr(0, dash), v))
                e.From = v;
            if (ConvertInt(token.substr(dash + 1, 20), v))
                e.To = v;
        } else {
            int v = 0;
            if (ConvertInt(token, v))
                elements[used++].From = v;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return used;
}

TRtePrinterEngine::TRtePrinterEngine(TRteCustomRtfEditPrint* owner) : Owner(owner) {}

// The engine must be freed while Memo still exists. Its owner resets it before the text engine.
TRtePrinterEngine::~TRtePrinterEngine() {
    // The one-line cache's paragraph is the engine's own copy.
    if (FLinePar && Memo) {
        TParagraph* p = FLinePar;
        Memo->FreeParagraphData(p);
    }
    FLinePar = nullptr;
}

TComponent* TRtePrinterEngine::Sender() const {
    return Owner;
}

// Only copies, page selection and title are copied. Printer and paper settings are not.
void TRtePrinterEngine::Assign(const TRtePrinterEngine& source) {
    NumberOfCopies = source.NumberOfCopies;
    PageRange = source.PageRange;
    PageList = source.PageList;
    PageSides = source.PageSides;
    PageMirror = source.PageMirror;
    PrintTitle = source.PrintTitle;
}

TRtePrintHeaderFooter TRtePrinterEngine::GetPrintHF() const {
    return Memo ? Memo->PrintHeaderFooter : rterNever;
}

void TRtePrinterEngine::SetPrintHF(TRtePrintHeaderFooter value) {
    if (!Memo)
        return;
    Memo->PrintHeaderFooter = value;
    // A changed header/footer setting shifts the text's top offset, so the layout and window are
    // recomputed.
    Memo->Set_TopOffset(nullptr);
    if (Owner)
        Owner->ResizeWin();
}

TRtePrintOptions TRtePrinterEngine::GetPrintOptions() const {
    return Memo ? Memo->PrintOptions : TRtePrintOptions{};
}

void TRtePrinterEngine::SetPrintOptions(TRtePrintOptions value) {
    if (Memo)
        Memo->PrintOptions = value;
}

// ---- page list --------------------------------------------------------------------------------------

void TRtePrinterEngine::SetPagesFilter(int first, int last) {
    // Either the page-list string or the one range first..last fills the filter.
    if (PageRange == rterPageList) {
        RteBreakNumbersStringUp(PageList, FPageList.data(), RtePageListSize);
    } else {
        RteBreakNumbersStringUp(std::string(), FPageList.data(), RtePageListSize);
        FPageList[0] = TRteNumberStringElement{first, last};
    }
    // Reversed ranges are swapped, and each end is clipped to first..last only where the bounds
    // cut through the range. Single pages outside the bounds are cleared. Example: with 2..10,
    // {12,5} becomes {5,10}, {7,0} stays and {15,0} becomes {0,0}.
    for (TRteNumberStringElement& e : FPageList) {
        if (e.From != 0 && e.To != 0) {
            if (e.To < e.From)
                std::swap(e.From, e.To);
            if (e.To > last && last >= e.From)
                e.To = last;
            if (e.From < first && first <= e.To)
                e.From = first;
        } else if (e.From != 0 && (e.From < first || e.From > last)) {
            e.From = 0;
        }
    }
}

// ---- the document -------------------------------------------------------------------------------------

std::string TRtePrinterEngine::NextTitle() {
    std::string title;
    // A set title is used as is and does not advance the counter. Otherwise it is the file name,
    // or "Printing", followed by the counter.
    if (!PrintTitle.empty())
        return PrintTitle;
    const std::string file = Memo ? Memo->LastFileName : std::string();
    title = (file.empty() ? std::string("Printing") : file) + " " + std::to_string(RtePrintTitleCounter);
    ++RtePrintTitleCounter;
    return title;
}

void TRtePrinterEngine::BeginPrintOnPage(int page) {
    // A nested begin only deepens the count. The document is already open.
    if (RteIsPrinting > 0) {
        ++RteIsPrinting;
        return;
    }
    DriverCopies = false;
    // Page 1 takes the first-page bin. With duplex already active, page 2 does too, being the
    // first sheet's back.
    SelectPaperBin(page <= 1 || (DuplexActive && page <= 2) ? PaperBinFirstPage : PaperBinOtherPages);
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    if (!w.Printing()) {
        w.SetTitle(NextTitle());
        SavedCopies = w.GetCopies();
        // Copies go to the driver only when SelectPaperBin found it supports them. Otherwise the
        // document is set to one copy.
        w.SetCopies(NumberOfCopies >= 1 && DriverCopies ? NumberOfCopies : 1);
        w.BeginDoc();
    }
    // Page counters restart with each outermost begin.
    RteIsPrinting = 1;
    RteNewNewPage = false;
    RtePrintPageNumber = 0;
}

void TRtePrinterEngine::EndPrint() {
    // An end without a begin is ignored. Only the outermost end closes the document.
    if (RteIsPrinting <= 0)
        return;
    if (--RteIsPrinting > 0)
        return;
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    // The driver's copy count is put back after EndDoc, even when EndDoc throws.
    struct TRestoreCopies {
        TRtePrinterEngine& E;
        ~TRestoreCopies() {
            if (E.NumberOfCopies >= 1 && E.DriverCopies)
                RteTPrinterWrapper->SetCopies(E.SavedCopies);
        }
    } restore{*this};
    w.EndDoc();
}

bool TRtePrinterEngine::GetPrinting() const {
    return RteIsPrinting > 0;
}

void TRtePrinterEngine::SetPrinting(bool on) {
    if (!on) {
        // Switching printing off unwinds every nesting level.
        while (RteIsPrinting > 0)
            EndPrint();
        RteIsPrinting = 0;
    } else if (RteIsPrinting <= 0) {
        RteIsPrinting = 0;
        BeginPrint();
    }
}

// ---- printer settings ---------------------------------------------------------------------------------

bool TRtePrinterEngine::SelectPaperBin(std::uint16_t bin) {
    // With this option the printer's defaults are left alone.
    if (GetPrintOptions().Has(rteDoNotChangePrinterDefaults))
        return false;
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    std::string device, driver, port;
    TDeviceMode* dm = nullptr;
    w.GetPrinter(device, driver, port, dm);
    if (!dm)
        return false;
    // A copy of the device mode is edited. It is written back only when something changed outside
    // an open document.
    TDeviceMode mode = *dm;
    DriverCopies = (mode.dmFields & DM_COPIES) != 0;
    std::uint32_t mask = 0;
    bool changed = false;
    // Bin 0 leaves both the bin and the duplex setting alone.
    if (bin != 0) {
        if ((mode.dmFields & DM_DEFAULTSOURCE) && mode.dmDefaultSource != std::int16_t(bin)) {
            mode.dmDefaultSource = std::int16_t(bin);
            changed = true;
            CurrentPaperBin = bin;
            mask |= DM_DEFAULTSOURCE;
        }
        DuplexActive = false;
        if (mode.dmFields & DM_DUPLEX) {
            if (PrintDuplex) {
                if (mode.dmDuplex != DMDUP_VERTICAL)
                    changed = true;
                mode.dmDuplex = DMDUP_VERTICAL;
                mask |= DM_DUPLEX;
                RteDuplexSwitchedOn = true;
                DuplexActive = true;
            } else if (RteDuplexSwitchedOn) {
                if (mode.dmDuplex != DMDUP_SIMPLEX)
                    changed = true;
                mode.dmDuplex = DMDUP_SIMPLEX;
                mask |= DM_DUPLEX;
                RteDuplexSwitchedOn = false;
            }
        }
    }
    const bool open = w.Printing();
    TTextHeader* h = Memo ? Memo->Header() : nullptr;
    // Paper size can change only before a document opens and when KeepPaperSize is off. A known
    // paper code is preferred; otherwise the header's size is given as a user size.
    if (!open && !KeepPaperSize && h) {
        const int n = GetPaperInformation(nullptr, mode.dmPaperSize);
        if (n > 0 && n != DMPAPER_USER) {
            if (mode.dmPaperSize != n) {
                mode.dmPaperSize = std::int16_t(n);
                mask |= DM_PAPERSIZE;
                changed = true;
            }
        } else {
            // The paper as it stands in portrait: the header's page size, whatever the
            // orientation (the orientation turns it).
            const int W = TwipsToTenthMm(h->GetPageWidth());
            const int L = TwipsToTenthMm(h->GetPageHeight());
            if ((mode.dmPaperSize == DMPAPER_USER && (mode.dmPaperWidth != W || mode.dmPaperLength != L)) ||
                mode.dmPaperSize != DMPAPER_USER) {
                mode.dmPaperSize = DMPAPER_USER;
                mode.dmPaperWidth = std::int16_t(W);
                mode.dmPaperLength = std::int16_t(L);
                mask |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
                changed = true;
            }
        }
    }
    if (!open && h) {
        const std::int16_t orientation = h->GetLandscape() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        if (mode.dmOrientation != orientation) {
            mode.dmOrientation = orientation;
            mask |= DM_ORIENTATION;
            changed = true;
        }
    }
    // Nothing changed, so the device mode is not touched.
    if (!changed || mask == 0)
        return false;
    if (open) {
        // CUPS prints one job from one tray: a change inside a document cannot be carried out.
        qCWarning(RtePrintLog,
                  "Paper bin %d asked for inside a print document: the document keeps its settings",
                  int(bin));
        return false;
    }
    *dm = mode;
    // The result is false on every path, including after a change was written.
    return false;
}

bool TRtePrinterEngine::UpdatePrinterProperties(std::uint16_t bin, int width, int height, bool landscape) {
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    const std::string name = w.GetPrinterName();
    // Without a printer name nothing can be read or set.
    if (name.empty())
        return false;
    TDeviceMode current;
    if (DocumentProperties(name, &current, nullptr, DM_OUT_BUFFER) < 0)
        return false;
    TDeviceMode mode = current;
    std::uint32_t mask = 0;
    if (bin != 0 && (mode.dmFields & DM_DEFAULTSOURCE) && mode.dmDefaultSource != std::int16_t(bin)) {
        mode.dmDefaultSource = std::int16_t(bin);
        CurrentPaperBin = bin;
        mask |= DM_DEFAULTSOURCE;
    }
    const bool duplex = (mode.dmFields & DM_DUPLEX) != 0;
    if (PrintDuplex && duplex) {
        mode.dmDuplex = DMDUP_VERTICAL;
        RteDuplexSwitchedOn = true;
        mask |= DM_DUPLEX;
    } else if (RteDuplexSwitchedOn && duplex) {
        mode.dmDuplex = DMDUP_SIMPLEX;
        RteDuplexSwitchedOn = false;
        mask |= DM_DUPLEX;
    }
    if (!KeepPaperSize) {
        // In landscape the shorter side is the paper's width. Example: 16838 × 11906 gives 11906
        // wide and 16838 long.
        const int pw = landscape ? std::min(width, height) : width;
        const int ph = landscape ? std::max(width, height) : height;
        const int n = GetPaperInformationWH(nullptr, pw, ph, mode.dmPaperSize);
        if (n > 0 && n != DMPAPER_USER) {
            if (mode.dmPaperSize != n) {
                mode.dmPaperSize = std::int16_t(n);
                mask |= DM_PAPERSIZE;
            }
        } else {
            mode.dmPaperSize = DMPAPER_USER;
            mode.dmPaperWidth = std::int16_t(TwipsToTenthMm(pw));
            mode.dmPaperLength = std::int16_t(TwipsToTenthMm(ph));
            // A user size counts as a change only when the edited mode differs from the driver's
            // current one.
            if (!(mode == current))
                mask |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        }
    }
    const std::int16_t orientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (mode.dmOrientation != orientation) {
        mode.dmOrientation = orientation;
        mask |= DM_ORIENTATION;
    }
    if (mask == 0)
        return false;
    if (w.Printing()) {
        qCWarning(RtePrintLog,
                  "Printer settings asked for inside a print document: the document keeps its settings");
        return false;
    }
    // The driver's own field set is passed on unchanged with the edited mode.
    mode.dmFields = current.dmFields;
    w.SetPrinter(name, std::string(), std::string(), &mode);
    return false;
}

int TRtePrinterEngine::GetPaperInformationWH(TStrings* list, int width, int height, int paper) {
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    std::string device, driver, port;
    TDeviceMode* dm = nullptr;
    w.GetPrinter(device, driver, port, dm);
    if (!dm)
        return -1;
    // The first call, with no buffer, asks only for the number of papers.
    const int count = DeviceCapabilities(device, port, DC_PAPERS, nullptr, dm);
    if (count <= 0)
        return -1;
    // A destination with an absurd paper list is read no further than this.
    const int n = std::min(count, 1000);
    std::vector<std::int16_t> codes(static_cast<std::size_t>(count));
    std::vector<TPoint> sizes(static_cast<std::size_t>(count));
    std::vector<char> names(std::size_t(count) * PaperNameLength);
    DeviceCapabilities(device, port, DC_PAPERS, codes.data(), dm);
    DeviceCapabilities(device, port, DC_PAPERSIZE, sizes.data(), dm);
    DeviceCapabilities(device, port, DC_PAPERNAMES, names.data(), dm);
    const int W = TwipsToTenthMm(width), L = TwipsToTenthMm(height);
    int result = -1;
    if (list)
        list->Clear();
    for (int i = 0; i < n; ++i) {
        const TPoint s = sizes[std::size_t(i)];
        // A paper matches when both sides lie within 2 tenths of a millimetre of the asked size.
        const bool match = std::abs(s.X - W) < 3 && std::abs(s.Y - L) < 3;
        if (list) {
            const char* name = &names[std::size_t(i) * PaperNameLength];
            const std::string text(name, strnlen(name, PaperNameLength));
            // The list's object packs the paper size as width × 65536 + height. With a list, the
            // result is the list index of the last match.
            const int index =
                list->AddObject(text, reinterpret_cast<void*>(std::intptr_t(s.X) * 65536 + s.Y));
            if (match)
                result = index;
        } else if (match) {
            result = codes[std::size_t(i)];
            // Without a list, a matching code equal to paper is returned at once. Otherwise the
            // last match's code is returned, or -1 when none matched.
            if (result == paper)
                return result;
        }
    }
    return result;
}

int TRtePrinterEngine::GetPaperInformation(TStrings* list, int paper) {
    // Without a text engine there is no page size to look for.
    if (!Memo)
        return -1;
    // The header's page size is the paper in portrait order also in landscape, where the page as
    // laid out is the paper turned.
    const TTextHeader& h = *Memo->Header();
    return GetPaperInformationWH(list, h.GetPageWidth(), h.GetPageHeight(), paper);
}

void TRtePrinterEngine::GetPaperBins(TStrings& list) {
    list.Clear();
    TRtePrinterWrapper& w = *RteTPrinterWrapper;
    std::string device, driver, port;
    TDeviceMode* dm = nullptr;
    w.GetPrinter(device, driver, port, dm);
    if (!dm)
        return;
    const int count = DeviceCapabilities(device, port, DC_BINS, nullptr, dm);
    if (count <= 0)
        return;
    std::vector<std::int16_t> bins(static_cast<std::size_t>(count));
    std::vector<char> names(std::size_t(count) * BinNameLength);
    DeviceCapabilities(device, port, DC_BINS, bins.data(), dm);
    DeviceCapabilities(device, port, DC_BINNAMES, names.data(), dm);
    // At most 101 bins are taken from a driver.
    for (int i = 0; i < std::min(count, 101); ++i) {
        const char* name = &names[std::size_t(i) * BinNameLength];
        list.AddObject(std::string(name, strnlen(name, BinNameLength)),
                       reinterpret_cast<void*>(std::intptr_t(bins[std::size_t(i)])));
    }
}

void TRtePrinterEngine::GetPhysicalMargins() {
    TCanvas* dc = RteTPrinterWrapper->GetHandle();
    if (!dc)
        return;
    // Device pixels become twips: offset × 1440 / pixels per inch. For example, 100 pixels at 600
    // per inch gives 240. A resolution of 0 is treated as 1, and without a printer handle the old
    // values stay.
    PhysicalOffsetX =
        MulDiv(dc->GetDeviceCaps(PHYSICALOFFSETX), 1440, std::max(dc->GetDeviceCaps(LOGPIXELSX), 1));
    PhysicalOffsetY =
        MulDiv(dc->GetDeviceCaps(PHYSICALOFFSETY), 1440, std::max(dc->GetDeviceCaps(LOGPIXELSY), 1));
}

} // namespace kx
