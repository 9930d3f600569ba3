// The text-object environment of one editor: through it the editor inserts, finds, selects,
// frames, moves, resizes and deletes the embedded objects of its text. The objects live in the
// store's text-object list (TextObj.h): anchored to a character (an object character of code 1
// flowing with the text) or positioned (anchored to a paragraph at an offset, the text flowing
// around it). The environment owns the sizing frame (RteFrameObject.h) that it lays around the
// selected object.
//
// The editor control makes the environment with its engine and publishes it as TextObjects; its
// change query and refresh request are the control's Changing and Refresh.
//
// The class is split over two sources:
//   RteObjectEnv.cpp       inserting, look-ups, moving, resizing, deleting, checking
//   RteObjectEnvFrame.cpp  the hit test, selection and the sizing frame
#pragma once

#include "richtext/model/store/TextObj.h"

#include "platform/core/Component.h"
#include "platform/core/InputTypes.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

namespace kx {

class TComponent;
class TGraphic;
class TPicture;
class TRteCustomRtfEditClass;
class TRteFrameObject;
class TRteObject;
class TRteObjectBase;
class TRteRTFTextInput;

// What an insert takes: an embedded object, which the text takes over, or a bitmap, a metafile or
// a picture, of which a new picture object takes a copy (the caller keeps its graphic). Any other
// component may be given and is refused where an object is needed.
class TRteObjectSource {
public:
    TRteObjectSource() = default;
    TRteObjectSource(std::nullptr_t) {}
    // Takes the component over; it is freed unless the text takes it.
    template <class T>
    requires std::is_base_of_v<TComponent, T> TRteObjectSource(std::unique_ptr<T> component)
        : FComponent(std::move(component)) {}
    TRteObjectSource(const TGraphic& graphic) : FGraphic(&graphic) {}
    TRteObjectSource(const TPicture& picture) : FPicture(&picture) {}

    bool Assigned() const { return FComponent || FGraphic || FPicture; }
    TComponent* Component() const { return FComponent.get(); }
    const TGraphic* Graphic() const { return FGraphic; }
    const TPicture* Picture() const { return FPicture; }
    // The component as a text object; nil for anything else.
    TRteObjectBase* ObjectBase() const;
    TRteObject* Object() const;
    // Gives the component up to the caller.
    std::unique_ptr<TComponent> Release() { return std::move(FComponent); }
    void Reset(std::unique_ptr<TComponent> component);

private:
    std::unique_ptr<TComponent> FComponent;
    const TGraphic* FGraphic = nullptr;
    const TPicture* FPicture = nullptr;
};

class TRteObjectEnv {
public:
    // Links with the engine; makes the sizing frame, hidden and out of sight.
    TRteObjectEnv(TRteRTFTextInput* engine, TRteCustomRtfEditClass* owner);
    ~TRteObjectEnv();
    TRteObjectEnv(const TRteObjectEnv&) = delete;
    TRteObjectEnv& operator=(const TRteObjectEnv&) = delete;
    // Takes another environment's loaded event and wrap mode (the control's SetTextObjects).
    void Assign(const TRteObjectEnv& source);

    // ---- inserting (the result is the new entry's number, 0 when nothing was inserted) ----------
    int Insert(TRteObjectSource obj);
    // A positioned insert at a view point (pixels).
    int InsertAtXY(TRteObjectSource obj, int x, int y);
    int InsertName(TRteObjectSource obj, const std::string& name, int tag);
    // With a size in twips; -1 for one side keeps the object's proportions.
    int InsertNameLinkWH(TRteObjectSource obj, const std::string& name, const std::string& link, int tag,
                         int width, int height);
    int InsertNameLink(TRteObjectSource obj, const std::string& name, const std::string& link, int tag);
    // An object of a registered class; a size of 0 or below takes the object's contents size. The
    // object's tag becomes its entry's number.
    int InsertClass(const std::string& className, int width, int height);
    // A bitmap or metafile becomes a picture object holding a copy; an object stays; anything else
    // raises message 56521.
    void MakeEmbeddableObject(TRteObjectSource& obj);
    // The named entry's object takes obj; 0 when not found or refused, else the entry's number.
    int AssignToClone(const TRteObjectSource& obj, const std::string& name);

    // ---- look-ups -------------------------------------------------------------------------------------
    TRteObjectBase* Get(int number);
    TTextObj* TextObjectGet(int number);
    TTextObj* TextObjectForObj(TRteObjectBase* obj);
    TRteObjectBase* FindName(const std::string& name);
    // The extra text of one entry, or of every entry of obj (with that tag unless 0); 60 characters.
    void SetExtra(int number, const std::string& s);
    void SetObjectExtra(TRteObjectBase* obj, int tag, const std::string& s);
    TTextObj* TextObjectAtCP();
    TRteObjectBase* GetAtCP();
    // The entry at a point of the view (engine units); nil for none.
    TTextObj* TextObjectAtXY(int x, int y);
    // The closing partner of a paired object (nil entry: the one at the cursor); select extends the
    // selection to just after it. nil when none.
    TTextObj* TextObjectFindClosing(TTextObj* entry, bool select);
    // The n-th entry holding an embedded object and their count.
    TRteObject* GetTextObject(int index);
    int Count();

    // ---- sizes and places ---------------------------------------------------------------------------
    void TextObjectBounds(TTextObj* entry, int width, int height);
    // Every entry (of obj, unless nil) takes the size its object reports.
    void UpdateBounds(TRteObjectBase* obj);
    void MoveTo(TRteObjectBase* obj, int x, int y);
    void MoveTextObjectTo(TTextObj* entry, int x, int y);
    void ConvertType(TTextObj* entry, TTextObjType type);
    void ChangePositionMode(TTextObj* entry, TTextObjType type, TTextObjWrap wrap);
    void HideAll();
    void MoveToObject(TRteObjectBase* obj);
    bool GotoObject(TRteObjectBase* obj);
    bool GotoNext();
    bool GotoPrior();
    void Update(TRteObjectBase* obj);
    bool UpdateName(const std::string& name);

    // ---- deleting and checking -------------------------------------------------------------------------
    void DeleteSelected();
    void DeleteAllInPar();
    void CheckAllObjects();
    void Delete(TRteObjectBase* obj);
    void DeleteObject(TTextObj* entry);

    // ---- files --------------------------------------------------------------------------------------
    std::unique_ptr<TRteObject> LoadObjectFromFile(const std::string& fileName, bool keepName);
    std::unique_ptr<TRteObject> CreateObjectForExtension(const std::string& ext);

    // ---- selection and the sizing frame (RteObjectEnvFrame.cpp) -------------------------------------
    TRteObjectBase* GetSelected();
    void SetSelected(TRteObjectBase* obj);
    bool GetWindowsActive() const;
    void SetWindowsActive(bool on);
    void ShowFrame(TTextObj* entry);
    void HideFrame();
    void DrawFrame();
    // The frame leaves the window it was shown in (the window is about to go).
    void DetachFrame();
    TRteFrameObject* Frame() const;
    TTextObj* FramedEntry() const { return FFramedEntry; }

    // ---- wiring ---------------------------------------------------------------------------------------
    TNotifyEvent GetLoadedEvent() const { return FLoadedEvent; }
    void SetLoadedEvent(TNotifyEvent e) { FLoadedEvent = std::move(e); }
    TRteRTFTextInput* Engine() const { return FEngine; }
    TRteCustomRtfEditClass* OwnerControl() const { return FOwner; }
    // Asked before every change; false refuses it. Set by the control to its Changing.
    std::function<bool()> ChangeQuery;
    // Asks the control to refresh (its Refresh).
    std::function<void()> RefreshRequest;

    // The one-shot values of the next insert: positioned at (InsertX, InsertY) twips with the wrap
    // mode, and a given size.
    bool PositionedInsert = false;
    TTextObjWrap WrapMode = rtewrAutomatic;
    int InsertX = 0, InsertY = 0;
    bool SizeGiven = false;
    int GivenWidth = 0, GivenHeight = 0;

    // Whether the change query lets a change happen now.
    bool ChangeAllowed() const { return !ChangeQuery || ChangeQuery(); }

private:
    // A whole-text undo record of the kind in a new undo level.
    void SaveWholeText(TRteUndoKind kind);
    // Marks every object character with the number for deletion and removes it; true when any was.
    bool RemoveObjectChars(int number);

    TRteRTFTextInput* FEngine;
    TRteCustomRtfEditClass* FOwner;
    QPointer<TRteFrameObject> FFrame;
    TTextObj* FFramedEntry = nullptr;
    TNotifyEvent FLoadedEvent;
    bool FUpdating = false;
};

} // namespace kx
