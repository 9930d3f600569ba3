// The editor control's side of embedded objects: every new or loaded object is wired to the
// control's object events and, when it names an outside file it has not read yet, loaded (from
// the application's handlers or from the file itself); and the engine's requests to move an object
// to another place of the text or to another point of the page.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/objects/EmbeddedControl.h"
#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteObject.h"
#include "richtext/model/store/TextObj.h"
#include "richtext/view/editor/RteEditWindow.h"

#include "platform/core/Arith.h"
#include "platform/core/Files.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Metafile.h"

#include <algorithm>

namespace kx {

namespace {

// Whether a picture object still lacks the picture its stream name points at.
bool PictureMissing(TRteObject& o) {
    auto* image = dynamic_cast<TRteOImageObject*>(&o);
    if (!image || o.GetStreamName().empty() || o.DataLoaded)
        return false;
    TPicture* p = image->GetPicture();
    return p && (!p->Graphic() || p->Graphic()->Empty());
}

} // namespace

void TRteCustomRtfEdit::TextObjectCheckProperties(TRteObjectBase*& object, bool& callAgain) {
    if (auto* o = dynamic_cast<TRteObject*>(object)) {
        // The object's mouse events come to the control, at the point in the editor's view.
        auto viewPoint = [this, o](int x, int y) {
            QPoint p(x, y);
            TEmbeddedControl* c = o->GetControl();
            auto* w = qobject_cast<QWidget*>(c ? c->Widget() : nullptr);
            if (w && FWindow)
                p = FWindow->viewport()->mapFromGlobal(w->mapToGlobal(p));
            return p;
        };
        o->OnMouseMove = [this, viewPoint](QObject*, TShiftState shift, int x, int y) {
            if (!OnTextObjectMouseMove)
                return;
            try {
                const QPoint p = viewPoint(x, y);
                DoTxtObjMouseMove(TextObjectAtScreenXY(p.x(), p.y()), shift, p.x(), p.y());
            } catch (...) {
            }
        };
        o->OnMouseDown = [this, viewPoint](QObject*, TMouseButton button, TShiftState shift, int x, int y) {
            if (!OnTextObjectMouseDown)
                return;
            try {
                const QPoint p = viewPoint(x, y);
                DoTxtObjMouseDown(TextObjectAtScreenXY(p.x(), p.y()), button, shift, p.x(), p.y());
            } catch (...) {
            }
        };
        o->OnMouseUp = [this, viewPoint](QObject*, TMouseButton button, TShiftState shift, int x, int y) {
            if (!OnTextObjectMouseUp)
                return;
            try {
                const QPoint p = viewPoint(x, y);
                DoTxtObjMouseUp(TextObjectAtScreenXY(p.x(), p.y()), button, shift, p.x(), p.y());
            } catch (...) {
            }
        };
        o->OnClick = [this](QObject*) {
            if (!OnTextObjectClick)
                return;
            try {
                DoTxtObjClick(TextObjectAtScreenXY(FMousePoint.x(), FMousePoint.y()));
            } catch (...) {
            }
        };
        o->OnLoadStream = [this](QObject* sender, const std::string& name, TRteOCurrState state, bool& done) {
            if (OnTextObjectLoadStreamEvent)
                OnTextObjectLoadStreamEvent(dynamic_cast<TComponent*>(sender), name, int(state), done);
        };
        if (PictureMissing(*o))
            LoadObjectData(*o);
    }
    if (OnTextObjectCheckProperties)
        OnTextObjectCheckProperties(object, callAgain);
}

void TRteCustomRtfEdit::LoadObjectData(TRteObject& o) {
    const std::string name = o.GetStreamName();
    auto* image = dynamic_cast<TRteOImageObject*>(&o);
    auto askStream = [&] {
        // Not asked again while it is being asked for this object.
        if (!OnTextObjectLoadStreamEvent || o.LoadStreamBusy)
            return;
        o.LoadStreamBusy = true;
        try {
            OnTextObjectLoadStreamEvent(&o, name, int(wobLoading), o.DataLoaded);
        } catch (...) {
        }
        o.LoadStreamBusy = false;
    };
    if (image && FOnHTMLBitmapRequest) {
        try {
            std::unique_ptr<TGraphic> graphic;
            FOnHTMLBitmapRequest(this, name, graphic);
            if (graphic) {
                if (!dynamic_cast<TBitmap*>(graphic.get()) && !dynamic_cast<TMetafile*>(graphic.get()))
                    throw Exception("Please use only bitmaps");
                TPicture picture;
                picture.SetGraphic(graphic.get());
                image->SetPicture(picture);
                o.DataLoaded = true;
            }
        } catch (...) {
            // A graphic that cannot be taken leaves the object without its picture.
        }
        if (!o.DataLoaded)
            askStream();
        return;
    }
    if (OnTextObjectLoadStreamEvent) {
        askStream();
        return;
    }
    // The file itself: by its name, else in the HTML folder, else beside the last document.
    try {
        std::string path;
        for (const std::string& candidate : {name, Memo()->HTMLFilePath + name, Memo()->LastFilePath + name})
            if (!candidate.empty() && FileExists(candidate)) {
                path = candidate;
                break;
            }
        if (path.empty())
            return;
        o.LoadFromFile(path);
        o.DataLoaded = true;
        const int ppi = std::max(Memo()->ScreenPPI, 1);
        if (o.GetWidthTW() <= 0)
            o.SetWidthTW(MulDiv(o.ContentsWidth(), 1440, ppi));
        if (o.GetHeightTW() <= 0)
            o.SetHeightTW(MulDiv(o.ContentsHeight(), 1440, ppi));
    } catch (...) {
        // A file that cannot be read leaves the object as it is.
    }
}

// ---- moving objects
// ----------------------------------------------------------------------------------------

void TRteCustomRtfEdit::MoveObjectTo(TTextObj* entry, int paragraph, int position) {
    if (!entry)
        return;
    TRteRTFTextInput& m = *Memo();
    // Every character that shows the object goes.
    for (TParagraph* p = m.FirstPar; p; p = p->Next) {
        bool marked = false;
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; l->HasAttrs() && i < l->Len; ++i) {
                TAttr& a = l->Attrs[std::size_t(i)];
                if (l->Chars[std::size_t(i)] == RteObjectChar && a.Style.Has(afsIsObject) &&
                    a.ObjectNo == entry->Number) {
                    a.Style.Include(afsDelete);
                    marked = true;
                }
            }
        if (marked) {
            m.DeleteMarkedChar(p);
            m.MarkForReformat(p);
        }
    }
    m.ReformatText(true);
    // The cursor to the position within the paragraph, walking over its lines.
    TParagraph* par = m.GetParagraph(std::max(paragraph, 0));
    if (!par)
        return;
    TLine* line = par->FirstLine;
    int pos = std::max(position, 0);
    while (line && line->Next && pos > line->Len) {
        pos -= line->Len;
        line = line->Next;
    }
    m.CPPar = par;
    m.CPLine = line;
    m.CPPos = line ? std::min(pos, int(line->Len)) : 0;
    TAttr a = m.ActAttr;
    a.Style.Include(afsIsObject);
    a.ObjectNo = entry->Number;
    m.InsertTextAtCP(std::u32string(1, RteObjectChar), a);
    m.MarkForReformat(par);
    m.ReformatText(true);
    m.Set_TopOffset(nullptr);
    Repaint();
    if (OnTextObjectMove)
        OnTextObjectMove(this, entry, dynamic_cast<TRteObject*>(entry->Obj));
}

void TRteCustomRtfEdit::MoveObjectToXY(TTextObj* entry, int x, int y) {
    if (!entry)
        return;
    TRteRTFTextInput& m = *Memo();
    LockScreen();
    const int ppi = std::max(m.ScreenPPI, 1);
    const int tx = std::max(MulDiv(x, 1440, ppi), 0);
    const int ty = std::max(MulDiv(y, 1440, ppi), 0);
    entry->Part = m.WorkOn;
    // The anchor: the last paragraph that starts above the point.
    auto topTw = [&](TParagraph* p) {
        const int top = p->FirstLine ? p->FirstLine->Y : 0;
        return m.TwipsMode ? top : MulDiv(top, 1440, ppi);
    };
    int index = 0, found = 0;
    TParagraph* anchor = m.FirstPar;
    for (TParagraph* p = m.FirstPar; p; p = p->Next, ++index)
        if (topTw(p) <= ty) {
            anchor = p;
            found = index;
        }
    if (TParagraph* old = m.GetParagraph(entry->AnchorIndex))
        m.MarkForReformat(old);
    if (entry->Anchor == rteotChar)
        entry->Anchor = rteotPar;
    entry->AnchorIndex = found;
    entry->XOffset = tx;
    entry->YOffset = ty - (anchor ? topTw(anchor) : 0);
    if (anchor)
        m.MarkForReformat(anchor);
    m.ReformatVisible();
    UnLockScreen(false);
    if (OnTextObjectMove)
        OnTextObjectMove(this, entry, dynamic_cast<TRteObject*>(entry->Obj));
    if (m.Canvas())
        m.Canvas()->SelectClipRgn(nullptr);
    Repaint();
}

} // namespace kx
