// The print routines of text and RTF files: each job's file goes into the engine's hidden rich-text
// control, which lays it out for the job's printer and prints it as one document, with the job's
// clean path in the footer when the profile asks for it. A text file prints in the profile's font
// with fixed margins; an RTF file keeps its own layout and takes the profile's margins where they
// are set. The printing pass has set up the printer for the job already; the document the control
// hands to the scheduler is the job's print job, whose outcome the pass awaits.
#include "server/JobEngine.h"

#include "components/services/PrintSet.h"
#include "platform/core/Application.h"
#include "platform/core/Arith.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/GdiConstants.h"
#include "platform/printing/DeviceMode.h"
#include "platform/printing/Printer.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/layout/RteRTFTextPaint.h"
#include "richtext/view/print/RtePrinterEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace kx {

namespace {

// The fixed page of a text job, twips.
constexpr int TxtMarginTop = 500, TxtMarginLeft = 450, TxtMarginRight = 450, TxtMarginBottom = 500;

int MillimetresToTwips(int mm) {
    return int(std::lround(mm * 1440.0 / 25.4));
}

// A text file read as it comes, every NUL byte a blank: the text reader takes the file's bytes
// piece by piece, so that no copy of the whole file is held beside the document made of it.
class TTextFileStream : public TStream {
public:
    explicit TTextFileStream(const std::string& path)
        : FFile(path, fmOpenRead | fmShareDenyNone | fmNoFollow) {}

    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t n = FFile.Read(buffer, count);
        char* bytes = static_cast<char*>(buffer);
        std::replace(bytes, bytes + std::max<std::int64_t>(n, 0), '\0', ' ');
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FFile.Seek(offset, origin); }
    std::int64_t GetSize() override { return FFile.GetSize(); }

private:
    TFileStream FFile;
};

// The width of a page header's text area, twips.
int TextAreaTwips(const TTextHeader& h) {
    return h.GetPageWidth() - h.GetLeftMargin() - h.GetRightMargin();
}

// The engine lays a table out over the text area less the room the table leaves free at its right,
// as the document gave it. When the job's margins, paper or orientation make the text area
// narrower than the document's, that room would squeeze the table to nothing, one letter a line;
// so the room takes the change in width instead, and the table keeps its own width (filling the
// area where it no longer fits).
void KeepTableWidths(TRteRTFText& m, int change) {
    if (change == 0 || !m.TableList)
        return;
    for (TRteListEntry* e = m.TableList->Items(); e; e = e->Next) {
        TRteTableDefData def{};
        std::string name;
        if (!m.TableList->Get(name, def.data(), e->Number))
            continue;
        def[TblRight] = std::max(0, def[TblRight] + change);
        m.TableList->ModifyData(nullptr, def.data(), e->Number);
    }
}

// The page header's margins never reach into the printer's unprintable edges: text placed there
// is cut off by the printer. A margin that lies inside the printable area stays where the document
// puts it; only one inside an edge moves out to that edge. A turned page meets the paper's edges
// turned as the printer turns it, a quarter to the left: its top is the paper's left edge, its
// left the paper's bottom.
void KeepInsidePrintableArea(TTextHeader& h, TPrinter& printer) {
    const int xDpi = std::max(printer.GetDeviceCaps(LOGPIXELSX), 1);
    const int yDpi = std::max(printer.GetDeviceCaps(LOGPIXELSY), 1);
    const int offsetX = printer.GetDeviceCaps(PHYSICALOFFSETX),
              offsetY = printer.GetDeviceCaps(PHYSICALOFFSETY);
    int left = MulDiv(offsetX, 1440, xDpi);
    int top = MulDiv(offsetY, 1440, yDpi);
    int right =
        MulDiv(std::max(0, printer.GetDeviceCaps(PHYSICALWIDTH) - printer.GetDeviceCaps(HORZRES) - offsetX),
               1440, xDpi);
    int bottom =
        MulDiv(std::max(0, printer.GetDeviceCaps(PHYSICALHEIGHT) - printer.GetDeviceCaps(VERTRES) - offsetY),
               1440, yDpi);
    if (h.GetLandscape())
        std::tie(left, top, right, bottom) = std::make_tuple(bottom, left, top, right);
    if (h.GetLeftMargin() < left)
        h.SetLeftMargin(left);
    if (h.GetRightMargin() < right)
        h.SetRightMargin(right);
    if (h.GetTopMargin() < top)
        h.SetTopMargin(top);
    if (h.GetBottomMargin() < bottom)
        h.SetBottomMargin(bottom);
}

// The hidden control holds a job's document for its print only. Loading the file and setting the
// job's font, margins, paper and orientation one by one lay nothing out: the print lays the text
// out once, for the printer's page. When the job ends, printed or not, the document is let go.
class TJobDocument {
public:
    explicit TJobDocument(TRteRichText& rte) : FRte(rte), FDeferral(*rte.Memo()) {}
    ~TJobDocument() {
        try {
            FRte.Clear();
        } catch (...) {
            // The next job clears it again.
        }
    }
    TJobDocument(const TJobDocument&) = delete;
    TJobDocument& operator=(const TJobDocument&) = delete;

private:
    TRteRichText& FRte;
    TRteLayoutDeferral FDeferral;
};

} // namespace

TRteRichText& JobEngine::RteRichText() {
    if (!FRteRichText) {
        auto* rte = new TRteRichText(FComponents.get());
        rte->SetName("RteRichText");
        rte->SetBounds(0, 0, 185, 281);
        TRteFont& font = rte->GetDefaultFont();
        font.SetName("Arial");
        font.SetSize(11);
        rte->SetZooming(100);
        rte->SetResizing(100);
        rte->SetLoadFormat("AUTO");
        rte->SetSaveFormat("AUTO");
        rte->PrintFooter = [this](TComponent* sender, TCanvas* canvas, int x, int y, int w, int h, int page,
                                  int line) {
            RteRichTextPrintFooter(sender, canvas, x, y, w, h, page, line);
        };
        FRteRichText = rte;
    }
    return *FRteRichText;
}

void JobEngine::RteRichTextPrintFooter(TComponent*, TCanvas* prCanvas, int x, int y, int, int, int, int) {
    if (!FFooter || !prCanvas)
        return;
    prCanvas->Font.SetPixelsPerInch(prCanvas->GetDeviceCaps(LOGPIXELSY));
    SetFooterFont(*prCanvas);
    prCanvas->TextOut(x, y, QString::fromStdString(FCurrentJobFileName));
}

void JobEngine::PrintRichTextPage(TRteRichText& rte, const TJobSettings& s, bool paperFromPrinter,
                                  int documentTextArea) {
    TTextHeader& h = *rte.GetHeader();
    // The printer stays in portrait; a landscape profile turns the page header, and the print
    // engine turns the page.
    const bool landscape = FPrintSet->GetOrientation() != DMORIENT_PORTRAIT;
    FPrintSet->SetOrientation(DMORIENT_PORTRAIT);
    h.SetLandscape(landscape);
    // The print engine gives the printer the page header's paper: the profile's when it asks for
    // one, else for a text (which has no paper of its own) the printer's.
    TPrinter& printer = Printer();
    if (s.UsePaperSize && s.PaperWidth > 0 && s.PaperHeight > 0) {
        h.SetPageWidth(MillimetresToTwips(s.PaperWidth));
        h.SetPageHeight(MillimetresToTwips(s.PaperHeight));
    } else if (paperFromPrinter) {
        const int xDpi = std::max(printer.GetDeviceCaps(LOGPIXELSX), 1);
        const int yDpi = std::max(printer.GetDeviceCaps(LOGPIXELSY), 1);
        h.SetPageWidth(MulDiv(printer.GetDeviceCaps(PHYSICALWIDTH), 1440, xDpi));
        h.SetPageHeight(MulDiv(printer.GetDeviceCaps(PHYSICALHEIGHT), 1440, yDpi));
    }
    KeepInsidePrintableArea(h, printer);
    if (documentTextArea > 0)
        KeepTableWidths(*rte.Memo(), TextAreaTwips(h) - documentTextArea);
    Application()->ProcessMessages();
    rte.Print();
    Application()->ProcessMessages();
}

bool JobEngine::PrintTXT(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path,
                           [&] {
                               TRteRichText& rte = RteRichText();
                               const TJobDocument document(rte);
                               rte.GetPrintEngine()->PrintTitle = ExtractFileName(FCurrentJobFileName);
                               rte.Clear();
                               // Every character of a text file has the job's one font: the plain
                               // memory format keeps none per character, a fifth of the bytes a
                               // character would take with its own attribute.
                               rte.SetMemoryFormat(fmPlainText);
                               rte.SetLoadFormat("ANSI");
                               // The default font reaches the text when the document is cleared.
                               TRteFont& font = rte.GetDefaultFont();
                               TWrtStyles style;
                               if (s.Bold)
                                   style.Include(afsBold);
                               if (s.Italic)
                                   style.Include(afsItalic);
                               font.SetStyle(style);
                               font.SetName(s.FontName.empty() ? std::string("Courier New") : s.FontName);
                               font.SetSize(s.FontSize == 0 ? 10 : s.FontSize);
                               {
                                   // As the editor's text is set: the document cleared, then the
                                   // file read into it; the file is closed before the print.
                                   TTextFileStream text(path);
                                   rte.BeginUpdate();
                                   try {
                                       rte.Clear();
                                       if (text.GetSize() > 0)
                                           rte.LoadFromStream(text);
                                   } catch (...) {
                                       rte.EndUpdate();
                                       throw;
                                   }
                                   rte.EndUpdate();
                               }
                               // A profile without a scaling prints at 100 percent, not at the last job's.
                               rte.SetResizing(s.Resizing >= 1 ? s.Resizing : 100);
                               TTextHeader& h = *rte.GetHeader();
                               h.SetTopMargin(TxtMarginTop);
                               h.SetLeftMargin(TxtMarginLeft);
                               h.SetRightMargin(TxtMarginRight);
                               h.SetBottomMargin(TxtMarginBottom);
                               PrintRichTextPage(rte, s, true);
                           },
                           {{"PrintTXT - exception handler", "failed: " + path}});
}

bool JobEngine::PrintRTF(const std::string& path, const TJobSettings& s) {
    return RunPrintRoutine(path,
                           [&] {
                               TRteRichText& rte = RteRichText();
                               const TJobDocument document(rte);
                               rte.Clear();
                               rte.SetMemoryFormat(fmRichText);
                               rte.SetLoadFormat("RTF");
                               rte.GetPrintEngine()->PrintTitle = ExtractFileName(FCurrentJobFileName);
                               {
                                   // A document that cannot be read whole raises: the job fails and its file
                                   // stays.
                                   TFileStream file(path, fmOpenRead | fmShareDenyNone | fmNoFollow);
                                   rte.LoadFromStream(file);
                                   rte.SetResizing(s.Resizing >= 1 ? s.Resizing : 100);
                               }
                               // The profile's margins where it sets them; the document's own otherwise.
                               TTextHeader& h = *rte.GetHeader();
                               const int documentTextArea = TextAreaTwips(h);
                               if (s.MarginTop > 0)
                                   h.SetTopMargin(s.MarginTop);
                               if (s.MarginBottom > 0)
                                   h.SetBottomMargin(s.MarginBottom);
                               if (s.MarginLeft > 0)
                                   h.SetLeftMargin(s.MarginLeft);
                               if (s.MarginRight > 0)
                                   h.SetRightMargin(s.MarginRight);
                               PrintRichTextPage(rte, s, false, documentTextArea);
                           },
                           {{"PrintRTF", "failed: " + path}});
}

} // namespace kx
