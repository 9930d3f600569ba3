/*
 * Allows at most one TZERozivEnviroment at a time, through the global FZERozivEnviroment. The
 * constructor refuses a second one and registers itself, and the destructor clears the global only
 * while it still points to itself. The object also hands out the find and replace dialogs and
 * holds the flag for ignoring object stream names.
 */
#include "richtext/view/ZERozivEnviroment.h"

#include "richtext/view/RteFindDialog.h"

#include "richtext/model/RteObjectRegistry.h"

namespace kx {

TZERozivEnviroment* FZERozivEnviroment = nullptr;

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
