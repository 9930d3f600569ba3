// The one environment component of an application's rich-text controls: application-wide events
// that every control fires through it (made, properties loaded, cleared, loading and saving taken
// over, printing), access to the shared find and replace dialogs, and the object unit's switch
// that makes embedded objects ignore their stream names. At most one exists at a time.
#pragma once

#include "platform/core/Component.h"

#include <functional>

namespace kx {

class TRteCustomRichText;
class TRteFindDialog;
class TRteReplaceDialog;

// Loading and saving: a handler that sets Abort to true has done the work itself.
using TZERozivEnviromentEvent =
    std::function<void(TComponent* sender, TRteCustomRichText* RteRichText, bool& Abort)>;
using TZERozivSimpleEnviromentEvent =
    std::function<void(TComponent* sender, TRteCustomRichText* RteRichText)>;

class TZERozivEnviroment : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool IgnoreObjStreamNames READ IgnoreObjStreamNames WRITE SetIgnoreObjStreamNames)
public:
    // Raises Exception "Only one FZERozivEnviroment is allowed!" while another one exists.
    explicit TZERozivEnviroment(TComponent* owner = nullptr);
    ~TZERozivEnviroment() override;

    // The shared dialogs (nil until a control first shows them).
    TRteFindDialog* FindDialog() const;
    TRteReplaceDialog* ReplaceDialog() const;

    // The object unit's process-wide FRteIgnoreObjStreamNames.
    bool IgnoreObjStreamNames() const;
    void SetIgnoreObjStreamNames(bool on);

    TZERozivEnviromentEvent OnLoad, OnSaveAs, OnSave;
    TZERozivSimpleEnviromentEvent OnClear, AfterCreate, OnSetFocus, OnPrint;
    // After a control's properties were loaded; OnPropertiesLoaded is the same event.
    TZERozivSimpleEnviromentEvent OnLoaded;
    const TZERozivSimpleEnviromentEvent& OnPropertiesLoaded() const { return OnLoaded; }
    void SetOnPropertiesLoaded(TZERozivSimpleEnviromentEvent event) { OnLoaded = std::move(event); }

private:
    static TComponent* CheckSingle(TComponent* owner);
};

// The environment, nil when none exists.
extern TZERozivEnviroment* FZERozivEnviroment;

} // namespace kx
