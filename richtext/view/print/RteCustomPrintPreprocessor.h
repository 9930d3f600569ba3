// A component that an application derives from to take part in printing: linked to an editor
// control, it is told before and after each body line, after a page's last line, before and after
// each page and around the text's page-break pass, and the print engine hands it the page's
// geometry before each job.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/core/Component.h"

namespace kx {

class TCanvas;
class TRteCustomRtfEditPrint;
class TRteRTFText;

class TRteCustomPrintPreprocessor : public TComponent {
    Q_OBJECT
public:
    explicit TRteCustomPrintPreprocessor(TComponent* owner = nullptr);
    ~TRteCustomPrintPreprocessor() override;

    TRteCustomRtfEditPrint* GetEditBox() const { return FEditBox; }
    // Detaches from the control it served (its print engine and its text's page-break hook) and
    // attaches to the new one; nil only detaches.
    void SetEditBox(TRteCustomRtfEditPrint* control);

    // y is the line's start in device pixels; a hook that changes it moves this and the following
    // lines. x is the line's start before and its end after the line.
    virtual void BeforePrintLine(int x, int& y, TParagraph* par, TLine* line) = 0;
    virtual void AfterPrintLine(int x, int& y, TParagraph* par, TLine* line) = 0;
    virtual void AfterPrintLastLine(int x, int y, TParagraph* par, TLine* line) = 0;
    // The page's number (0-based, of its first line).
    virtual void BeforePrintPage(int page) = 0;
    // The document's sheet counter before it is raised for this copy of the page.
    virtual void AfterPrintPage(int sheet) = 0;
    // With true before the text places its lines on pages, with false after it.
    virtual void BeforeAfterApplyPageBreaks(TRteRTFText* text, bool before) = 0;

    // The page's geometry, which the print engine sets before each job.
    void SetGeometry(TCanvas* canvas, int xres, int yres, int left, int top, int width, int height);

    TCanvas* PrintCanvas = nullptr;
    int ResolutionX = 0, ResolutionY = 0;
    int BodyLeft = 0, BodyTop = 0;
    int BodyWidth = 0, BodyHeight = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Detach();
    TRteCustomRtfEditPrint* FEditBox = nullptr;
};

} // namespace kx
