// What the print tests share: the control's print layer with the two operations a control gives it.
#pragma once

#include "richtext/view/print/RteCustomRtfEditPrint.h"

#include "richtext/view/print/RtePrinterWrapper.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

#include <QImage>

#include <string>

namespace kx::test {

class TTestEdit : public TRteCustomRtfEditPrint {
public:
    using TRteCustomRtfEditPrint::TRteCustomRtfEditPrint;
    void SetFitToWindowHorz(bool on) override { Memo()->SetFitToWindowHorz(on); }
    void BackgroundChange(TPicture*) override {}
};

// A printer that draws every page of a document onto one image at 100 dpi, without settings.
class TImageWrapper : public TRtePrinterWrapper {
public:
    TImageWrapper() : Image(850, 1100, QImage::Format_RGB32), Canvas(&Image, 100, 100) {
        Image.fill(Qt::white);
    }
    ~TImageWrapper() override { Canvas.Release(); }
    void SetTitle(const std::string& t) override { Title = t; }
    std::string GetTitle() override { return Title; }
    TCanvas* GetCanvas() override { return &Canvas; }
    TCanvas* GetHandle() override { return &Canvas; }
    int GetCopies() override { return 1; }
    void SetCopies(int) override {}
    std::string GetPrinterName() override { return "image"; }
    void SetPrinterName(const std::string&) override {}
    void GetPrinter(std::string&, std::string&, std::string&, TDeviceMode*& mode) override { mode = nullptr; }
    void SetPrinter(const std::string&, const std::string&, const std::string&, const TDeviceMode*) override {
    }
    bool Printing() override { return Open; }
    int PageWidth() override { return 850; }
    int PageHeight() override { return 1100; }
    bool Aborted() override { return false; }
    void NewPage() override { ++Pages; }
    void BeginDoc() override {
        Open = true;
        Pages = 1;
        ++Docs;
    }
    void EndDoc() override { Open = false; }

    QImage Image;
    TCanvas Canvas;
    std::string Title;
    bool Open = false;
    int Pages = 0, Docs = 0;
};

// Loads an RTF text into the control.
inline void LoadRtf(TRteCustomRtfEditPrint& e, const std::string& rtf) {
    TStringStream s(rtf);
    e.Memo()->TextLoadFormat = "RTF";
    e.Memo()->LoadFromStream(s);
}

} // namespace kx::test
