// What the print tests share: the control's print layer with the two operations a control gives it.
#pragma once

#include "richtext/view/RteCustomRtfEditPrint.h"

#include "platform/Stream.h"

#include <string>

namespace kx::test {

class TTestEdit : public TRteCustomRtfEditPrint {
public:
    using TRteCustomRtfEditPrint::TRteCustomRtfEditPrint;
    void SetFitToWindowHorz(bool on) override { Memo()->SetFitToWindowHorz(on); }
    void BackgroundChange(TPicture*) override {}
};

// Loads an RTF text into the control.
inline void LoadRtf(TRteCustomRtfEditPrint& e, const std::string& rtf) {
    TStringStream s(rtf);
    e.Memo()->TextLoadFormat = "RTF";
    e.Memo()->LoadFromStream(s);
}

} // namespace kx::test
