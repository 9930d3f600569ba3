// The root of every object that can stand in a rich-text document (pictures, fields, controls). It
// knows the text engine that holds it and forwards its update, selection and bounds requests there.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include "platform/core/Component.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <string>

namespace kx {

class TCanvas;
class TRteRTFText;
struct TTextObj;
class TRteObjectBase;

// Asked before the store frees an object; clearing canDestroy keeps it.
using TRteOjectDestroyingEvent = std::function<void(TRteObjectBase* sender, bool& canDestroy)>;

class TRteObjectBase : public TComponent {
    Q_OBJECT
public:
    explicit TRteObjectBase(TComponent* owner);
    ~TRteObjectBase() override;

    // Asks the engine to show the object's new state; not re-entered.
    virtual void Update();
    // Fills the object's rectangle: through the engine's background painter when it draws
    // backgrounds itself, else solid in the engine's background colour.
    virtual void DrawBackground(TCanvas& canvas);
    virtual int ContentsWidth() { return 1001; }
    virtual int ContentsHeight() { return 721; }
    virtual std::string MergeText() { return {}; }
    virtual std::string MergeCaption() { return {}; }
    virtual void DrawFrame() {}
    virtual void Paint() {}
    virtual void Show() {}
    virtual void Hide() {}
    virtual void Select(bool on);
    virtual void PaintWindow() { Paint(); }
    virtual void HideWindow() {}
    // A deep copy with the given owner; an object that cannot copy itself answers nil.
    virtual TRteObjectBase* CreateCopy(TComponent* /*owner*/) { return nullptr; }
    // Whether a tag field draws the corners of its box on its right and on its left end; the object
    // list keeps them as TagFlag1 and TagFlag2. Other objects draw none.
    virtual bool TagCornersRight() const { return false; }
    virtual bool TagCornersLeft() const { return false; }

    // The engine's screen rectangle of the object; 0 without an engine.
    int UpdateBoundScreen();
    // The engine recomputes the object's bounds on its canvas, unless NoCanvasBounds.
    int UpdateBoundCanvas();
    void SetFilename(const std::string& name) { FileName = name; }
    const std::string& GetFilename() const { return FileName; }
    // The folder of the engine's file name; empty without an engine.
    std::string SavingPath() const;

    bool NoCanvasBounds = false;
    bool InUpdate = false;
    bool SizeFixed = false;
    TRteRTFText* RTFEngine = nullptr;
    bool PropsChecked = false;
    int GraphicID = -1;
    TAttr ObjAttr;
    TTextObj* TextObj = nullptr;
    int PosX = 0, PosY = 0;
    TRect Bounds;       // the object's rectangle on Canvas
    TRect ScreenBounds; // the object's rectangle on the editor's screen, set by UpdateBoundScreen
    TCanvas* Canvas = nullptr;
    // The entry's reference to this object; cleared when the object goes.
    TRteObjectBase** EntrySlot = nullptr;
    std::string FileName;
    int ObjTag = 0;
    std::string ObjName;
    bool DataWritten = false;
    TRteOjectDestroyingEvent OnDestroying;
    int WidthTW = 0, HeightTW = 0;
    bool DIBPainted = false;
    bool WindowControlObject = false;
    // The image-map area under the mouse, as the object environment's hit test leaves it.
    std::string AreaName;
};

} // namespace kx
