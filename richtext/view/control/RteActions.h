// The actions an application links to the rich-text control. TCustomAction and TCustomActionList
// are the class library's action and action list, as far as the control uses them: an action
// belongs to a list, is enabled or not, checked or not, and is brought up to date on request.
// TZERozivBasicCustomAction stands for one toolbar icon of the linked rich-text control (a group
// and a number, as the toolbar addresses its icons) and takes its enabled and checked state from
// the control's icon masks.
#pragma once

#include "platform/core/Component.h"

#include <functional>
#include <vector>

namespace kx {

class TCustomActionList;
class TRteCustomRichText;

class TCustomAction : public TComponent {
    Q_OBJECT
public:
    explicit TCustomAction(TComponent* owner = nullptr);
    // Leaves its list.
    ~TCustomAction() override;

    TCustomActionList* ActionList() const { return FActionList; }
    // Leaves the old list and joins the new one (nil: none).
    void SetActionList(TCustomActionList* list);
    // The default update: the list's OnUpdate, and unless that handled it the action's own
    // OnUpdate; true when a handler ran.
    virtual bool Update();

    bool Enabled = true;
    bool Checked = false;
    std::function<void(TComponent* sender)> OnUpdate;

private:
    friend class TCustomActionList;
    TCustomActionList* FActionList = nullptr;
};

class TCustomActionList : public TComponent {
    Q_OBJECT
public:
    explicit TCustomActionList(TComponent* owner = nullptr);
    // Its actions stay, without a list.
    ~TCustomActionList() override;

    int ActionCount() const { return static_cast<int>(FActions.size()); }
    // Raises EListError out of range.
    TCustomAction* Actions(int index) const;
    // Asked first when an action updates; handled true ends the update.
    std::function<void(TCustomAction* action, bool& handled)> OnUpdate;

private:
    friend class TCustomAction;
    std::vector<TCustomAction*> FActions;
};

class TZERozivBasicCustomAction : public TCustomAction {
    Q_OBJECT
public:
    explicit TZERozivBasicCustomAction(TComponent* owner = nullptr);
    ~TZERozivBasicCustomAction() override;

    // The linked editor; it unlinks itself when it goes.
    TRteCustomRichText* RtfEdit() const { return FRtfEdit; }
    void SetRtfEdit(TRteCustomRichText* editor);
    // The icon: a group (a multiple of 256) and a number in it.
    int IconGroup = 0;
    int IconNumber = 0;

    // Enabled and Checked from the linked editor's masks (true). Without an editor, or for an icon
    // beyond the masks (group 4096 or more, number 32 or more), the default update runs and the
    // result is false.
    bool Update() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TRteCustomRichText* FRtfEdit = nullptr;
};

} // namespace kx
