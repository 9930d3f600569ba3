#include "richtext/view/periphery/ZERozivEnviroment.h"

#include "richtext/view/periphery/RteFindDialog.h"

#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/store/RteGlobals.h"

#include <QCoreApplication>

namespace kx {

TZERozivEnviroment* FZERozivEnviroment = nullptr;

namespace {

// The start-up defaults of the rich-text controls: decimal tabs align on "." whatever the locale's
// decimal separator. The other start values (no shared find and replace dialogs, English texts,
// bullets "l" in "WingDings") are those the variables are defined with. This runs when the
// application object is made, after every library's own start-up values, so that it wins over
// the document store's locale default.
void RichTextStartup() {
    DefaultDecimalTabChar = '.';
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(RichTextStartup)

TComponent* TZERozivEnviroment::CheckSingle(TComponent* owner) {
    // Checked before the component exists, so that a refused one never joins its owner.
    if (FZERozivEnviroment)
        throw Exception("Only one FZERozivEnviroment is allowed!");
    return owner;
}

TZERozivEnviroment::TZERozivEnviroment(TComponent* owner) : TComponent(CheckSingle(owner)) {
    FZERozivEnviroment = this;
}

TZERozivEnviroment::~TZERozivEnviroment() {
    if (FZERozivEnviroment == this)
        FZERozivEnviroment = nullptr;
}

TRteFindDialog* TZERozivEnviroment::FindDialog() const {
    return FFindDialog;
}

TRteReplaceDialog* TZERozivEnviroment::ReplaceDialog() const {
    return FReplaceDialog;
}

bool TZERozivEnviroment::IgnoreObjStreamNames() const {
    return FRteIgnoreObjStreamNames;
}

void TZERozivEnviroment::SetIgnoreObjStreamNames(bool on) {
    FRteIgnoreObjStreamNames = on;
}

} // namespace kx
