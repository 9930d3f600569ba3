// The print layer of the editor control: it creates and owns the control's text engine, its
// background picture and its print engine, prints the text into rectangles of any canvas (text
// flowing through successive rectangles, whole paragraphs into one rectangle) and changes attributes
// by word.
#pragma once

#include "richtext/model/store/RteCustomRtfEditClass.h"
#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/print/RtePrinterEngine.h"

#include <memory>

namespace kx {

class TCanvas;
class TPicture;

enum TRtePrint_XYWH_ModeItem : std::uint8_t {
    pmUsePaper,
    pmWhiteTransparent,
    pmAllTransparent,
    pmUseBKColor,
    pmIgnoreZooming,
    pmUsePageBreaks,
    pmUseParagraphNumbers,
    pmUseCharacterPosition,
    pmSkipBlankLines,
};
using TRtePrint_XYWH_Mode = TRteSet<TRtePrint_XYWH_ModeItem, std::uint16_t>;

enum TRtePrintMode : std::uint8_t {
    rtePrintCalc,
    rteNormalPrint,
    rteFastPrintInit,
    rteFastPrint,
    rteFastPrintExit
};

enum TOneWhatToChange : std::uint8_t {
    wtcFont,
    wtcSize,
    wtcColor,
    wtcBKColor,
    wtcStyle,
    wtcAddStyle,
    wtcSubStyle
};
using TWhatToChange = TRteSet<TOneWhatToChange, std::uint8_t>;

class TRteCustomRtfEditPrint : public TRteCustomRtfEditClass {
    Q_OBJECT
public:
    explicit TRteCustomRtfEditPrint(TComponent* owner = nullptr);
    ~TRteCustomRtfEditPrint() override;

    TRteRTFTextInput* Memo() const { return FMemo.get(); }
    TRtePrinterEngine* PrintEngine() const { return FPrintEngine.get(); }
    TPicture* Background() const { return FBackground.get(); }

    // ---- for the descendant --------------------------------------------------------------------------
    virtual void SetFitToWindowHorz(bool on) = 0;
    virtual void BackgroundChange(TPicture* sender) = 0;
    // Text from start (a line, paragraph or character position by mode) into the rectangle; the
    // start of what is still to print, 0 when the text is exhausted.
    virtual int Print_xywh(TCanvas* canvas, int x, int y, int w, int h, int start, TRtePrintMode mode);
    // The hooks of the rulers and toolbars, for a control without a window: no focus to take, no
    // window to save or size, no toolbar; the document is saved in the engine's save format.
    void _SetFocusAndInput(bool /*atEnd*/, int /*position*/, char32_t /*ch*/) override {}
    void _SaveRectToStream(const TRect& /*rect*/, TStream& /*stream*/, bool /*clear*/) override {}
    void OnToolBarIconSelection(TComponent* /*sender*/, TRteSelNr& /*selection*/, const std::string& /*text*/,
                                int /*group*/, int /*number*/, int /*extra*/) override {}
    void OnToolBarSelection(TComponent* /*sender*/, TRteSelNr& /*selection*/, const std::string& /*text*/,
                            int /*value*/) override {}
    void SaveToStream(TStream& stream) override;
    void ResizeWin() override {}
    // Creates the control's window when it has none; printing asks for it first.
    virtual void HandleNeeded() {}
    virtual int ClientWidth() const { return 0; }
    virtual int ClientHeight() const { return 0; }
    virtual TCanvas* ControlCanvas() { return nullptr; }

    // ---- printing --------------------------------------------------------------------------------
    // Prints every page.
    void Print() { PrintPages(0, 0xFFFFFF); }
    // Prints pages first to last (from 1; 0 is the first) through the print engine's road.
    void PrintPages(int first, int last);
    // One page into a rectangle of a canvas; keeps the engine's zoom and page rectangle.
    bool PrintPageOnCanvas(TCanvas* canvas, const TRect& rect, int page, TRtePrintPageMode mode,
                           int zoom = 0);
    int PrintPageZoom = 0;
    TRect PrintPageRect;
    TRtePrintEvent PrintHeader, PrintFooter;

    // ---- whole paragraphs into a rectangle ----------------------------------------------------------
    void BeginPrintRect(int firstPar);
    int EndPrintRect();
    // Paragraphs from firstPar (at most count; the counter's between Begin and End) into the
    // rectangle at the zoom (0: the engine's); returns the height used.
    int PrintRect(TCanvas* canvas, int zoom, const TRect& rect, int firstPar, int count, bool measureOnly);

    // ---- attributes ------------------------------------------------------------------------------
    void ChangeAttr(const TAttr& attr, TWhatToChange what);
    // Changes the attributes of every whole-word occurrence of word (ignoring case).
    void ChangeAttrOfWord(const std::u32string& word, const TAttr& attr, TWhatToChange what);

    bool Use256Colors = false;
    TRtePrint_XYWH_Mode Print_xywh_Mode;

private:
    void PrepareEngine();
    void SaveView();
    void RestoreView();
    void LayoutForWidth();

    bool FFastPrint = false;
    bool FLayoutChanged = false;
    int FSavedScrollX = 0, FSavedScrollY = 0;
    int FLastPrintWidth = -1;
    TRtePaintMode FSavedPaintMode;
    bool FSavedFitToWindow = false;
    std::unique_ptr<TPicture> FBackground;
    std::unique_ptr<TRteRTFTextInput> FMemo;
    int FLastPrintBottom = 0;
    std::unique_ptr<TRtePrinterEngine> FPrintEngine;
    bool FPrintRectCounting = false;
    int FPrintRectCounter = 0;
};

} // namespace kx
