/*
 * Links an application's print hooks to one editor control. Attaching registers the component with
 * the control's print engine, points the text's page-break hook at BeforeAfterApplyPageBreaks and
 * asks for free notification. Detaching undoes these. When the control is freed first,
 * Notification only forgets it.
 */
#include "richtext/view/print/RteCustomPrintPreprocessor.h"

#include "richtext/view/input/RteRTFTextInput.h"
#include "richtext/view/print/RteCustomRtfEditPrint.h"
#include "richtext/view/print/RtePrinterEngine.h"

namespace kx {

TRteCustomPrintPreprocessor::TRteCustomPrintPreprocessor(TComponent* owner) : TComponent(owner) {}

TRteCustomPrintPreprocessor::~TRteCustomPrintPreprocessor() {
    Detach();
}

void TRteCustomPrintPreprocessor::Detach() {
    if (!FEditBox)
        return;
    // Another preprocessor may have been attached to the same control since. Only the engine link
    // and hook that still point here are cleared.
    if (FEditBox->PrintEngine()->Preprocessor == this) {
        FEditBox->PrintEngine()->Preprocessor = nullptr;
        FEditBox->Memo()->PageBreakHook = nullptr;
    }
    FEditBox->RemoveFreeNotification(this);
    FEditBox = nullptr;
}

void TRteCustomPrintPreprocessor::SetEditBox(TRteCustomRtfEditPrint* control) {
    Detach();
    if (!control)
        return;
    FEditBox = control;
    // Without this, a freed control would leave FEditBox dangling. Notification then clears it.
    control->FreeNotification(this);
    control->PrintEngine()->Preprocessor = this;
    // The hook captures this. Detach, which the destructor calls, removes it before the component
    // goes away.
    control->Memo()->PageBreakHook = [this](TRteRTFText* text, bool before) {
        BeforeAfterApplyPageBreaks(text, before);
    };
}

void TRteCustomPrintPreprocessor::SetGeometry(TCanvas* canvas, int xres, int yres, int left, int top,
                                              int width, int height) {
    PrintCanvas = canvas;
    ResolutionX = xres;
    ResolutionY = yres;
    BodyLeft = left;
    BodyTop = top;
    BodyWidth = width;
    BodyHeight = height;
}

void TRteCustomPrintPreprocessor::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FEditBox)
        FEditBox = nullptr;
}

} // namespace kx
