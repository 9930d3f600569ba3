/*
 * Makes the window panels that PANEL elements place in the text flow, and the copies that a
 * printed document draws. The constructor reads the attributes, creates a window only when the
 * document root has a parent widget, lets the application's create event fill it, and registers
 * the object in the root's PanelList. The destructor removes it from that list and fires the
 * destroy event. A copy borrows the original's window through OPanel, so that Draw can have the
 * application paint it into a bitmap. DrawLogic sets the laid-out size, and only an original
 * resizes its own window to match.
 */
#include "html/document/PanelObj.h"

#include "platform/core/Arith.h"
#include "platform/core/Finally.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

ThvPanel::ThvPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The window starts far outside the visible area at 30 by 20, the same as the default natural
    // size.
    setGeometry(-4000, -4000, 30, 20);
}

// FVisible is kept apart from the widget's own visibility. Copies hide their window but keep the
// copied flag, and Draw reads only the flag.
void ThvPanel::SetVisible(bool value) {
    if (FVisible == value)
        return;
    FVisible = value;
    setVisible(value);
}

TPanelObj::TPanelObj(TSectionList* aMasterList, int position, TAttributeList& l, TCellBasic* /*aCell*/)
    : MasterList(aMasterList) {
    Pos = position;
    if (MasterList && MasterList->PPanel)
        Panel = std::make_unique<ThvPanel>(MasterList->PPanel);
    ObjAlign = ABottom;
    bool hSpaceGiven = false;
    int hSpace = 0;
    int width = 30, height = 20;
    for (int i = 0; i < l.Count(); ++i) {
        const TAttribute& a = *l[i];
        // Attributes that the shared reader handles are not looked at again here. The reader also
        // notes whether HSPACE was given, for SetSpaces.
        if (ReadCommonAttribute(a, hSpaceGiven, hSpace))
            continue;
        switch (a.Symbol) {
        case NameSy:
            Name = a.Text;
            if (Panel)
                Panel->setObjectName(QString::fromStdString(a.Text));
            break;
        case SrcSy:
            Source = a.Text;
            break;
        case AltSy:
            Alt = a.Text;
            break;
        case WidthSy:
            // A percentage such as "50%" keeps SpecWidth within 1..100 and leaves the window at
            // its default width of 30 until DrawLogic. A pixel width sizes the window at once.
            if (a.Text.find('%') != std::string::npos) {
                SpecWidth = std::clamp(a.IntValue, 1, 100);
                PercentWidth = true;
            } else {
                SpecWidth = a.IntValue;
                width = a.IntValue;
            }
            break;
        case TypeSy:
            PanelType = a.Text;
            break;
        default:
            break;
        }
    }
    SetSpaces(hSpaceGiven, hSpace);
    if (SpecHeight > 0 && !PercentHeight)
        height = SpecHeight;
    // Window sizes stay within what a window can have.
    width = std::clamp(width, 0, 32000);
    height = std::clamp(height, 0, 32000);
    if (Panel) {
        Panel->resize(width, height);
        // The natural size is read after the create event, so it is whatever size the
        // application's handler left the window.
        if (MasterList->PanelCreateEvent)
            MasterList->PanelCreateEvent(MasterList->EventSender(), Name, PanelType, Source, Panel.get());
        NaturalWidth = Panel->width();
        NaturalHeight = Panel->height();
    } else {
        NaturalWidth = width;
        NaturalHeight = height;
    }
    // Every panel of a document is listed here, and the destructor takes it out again.
    if (MasterList)
        MasterList->PanelList.push_back(this);
}

// IsCopy stops DrawLogic from resizing this window. OPanel points to the original's window and is
// not owned.
TPanelObj::TPanelObj(TSectionList* aMasterList, const TPanelObj& t)
    : TFloatingObj(t), MasterList(aMasterList), NaturalWidth(t.NaturalWidth), NaturalHeight(t.NaturalHeight),
      IsCopy(true), OPanel(t.Panel.get()), Name(t.Name), Source(t.Source), PanelType(t.PanelType) {
    Alt = t.Alt;
    SpecWidth = t.SpecWidth;
    PercentWidth = t.PercentWidth;
    SpecHeight = t.SpecHeight;
    PercentHeight = t.PercentHeight;
    if (t.MasterList) {
        OSender = t.MasterList->EventSender();
        PanelPrintEvent = t.MasterList->PanelPrintEvent;
    }
    if (MasterList && MasterList->PPanel) {
        Panel = std::make_unique<ThvPanel>(MasterList->PPanel);
        if (t.Panel) {
            Panel->setGeometry(t.Panel->geometry());
            Panel->setPalette(t.Panel->palette());
            Panel->FVisible = t.Panel->FVisible;
        }
        // A copy's window is always hidden. Its FVisible still carries the copied state for Draw.
        Panel->hide();
    }
}

std::unique_ptr<TFloatingObj> TPanelObj::Clone(TSectionList* aMasterList) const {
    return std::make_unique<TPanelObj>(aMasterList, *this);
}

void TPanelObj::DrawLogic(TSectionList* /*root*/, TCanvas& /*canvas*/, TFontObj* /*fo*/, int availableWidth,
                          int availableHeight) {
    // Fixed sizes are worked out once. Percentages are worked out again on every call, because the
    // available space can change.
    if (ImageKnown && !PercentWidth && !PercentHeight)
        return;
    if (PercentWidth) {
        ImageWidth = MulDiv(availableWidth, SpecWidth, 100);
        if (SpecHeight > 0 && !PercentHeight)
            ImageHeight = SpecHeight;
        else if (PercentHeight)
            ImageHeight = MulDiv(availableHeight, SpecHeight, 100);
        else
            ImageHeight = MulDiv(ImageWidth, NaturalHeight, NaturalWidth);
    } else if (PercentHeight) {
        ImageHeight = MulDiv(availableHeight, SpecHeight, 100);
        ImageWidth = SpecWidth > 0 ? SpecWidth : MulDiv(ImageHeight, NaturalWidth, NaturalHeight);
    } else {
        if (SpecWidth > 0 && SpecHeight > 0) {
            ImageWidth = SpecWidth;
            ImageHeight = SpecHeight;
        } else if (SpecHeight > 0) {
            ImageHeight = SpecHeight;
            ImageWidth = MulDiv(SpecHeight, NaturalWidth, NaturalHeight);
        } else if (SpecWidth > 0) {
            ImageWidth = SpecWidth;
            ImageHeight = MulDiv(SpecWidth, NaturalHeight, NaturalWidth);
        } else {
            ImageWidth = NaturalWidth;
            ImageHeight = NaturalHeight;
        }
        ImageKnown = true;
    }
    // A zero natural size gives MulDiv's -1; a window has no negative size.
    ImageWidth = std::clamp(ImageWidth, 0, 32000);
    ImageHeight = std::clamp(ImageHeight, 0, 32000);
    // Only an original with a window resizes that window to the laid-out size.
    if (!IsCopy && Panel)
        Panel->resize(ImageWidth, ImageHeight);
}

void TPanelObj::Draw(TCanvas& canvas, int x, int y) {
    // With a window of its own, its flag decides. Without one, the copied window's flag decides.
    // With neither, the panel is drawn.
    const bool visible = Panel ? Panel->FVisible : (!OPanel || OPanel->FVisible);
    if (!visible)
        return;
    if (PanelPrintEvent && OPanel) {
        TBitmap bitmap;
        bitmap.SetSize(ImageWidth, ImageHeight);
        const QSize oldSize = OPanel->size();
        // The original window takes the print size while the event paints it into the bitmap.
        // TFinally puts back the old size even if the event throws. The bitmap is then stretched
        // over the panel's rectangle.
        OPanel->resize(ImageWidth, ImageHeight);
        TFinally restore([this, oldSize] { OPanel->resize(oldSize); });
        PanelPrintEvent(OSender, OPanel, bitmap);
        canvas.StretchDraw(TRect{x, y, x + ImageWidth, y + ImageHeight}, bitmap);
        return;
    }
    // Without a print event, a black-bordered box is drawn in the window's background colour,
    // white when there is no window. The ALT text is wrapped 15 pixels inside the box, and the pen
    // and brush are restored afterwards.
    const TPen savedPen = canvas.Pen;
    const TBrush savedBrush = canvas.Brush;
    canvas.Pen.SetColor(clBlack);
    canvas.Pen.SetStyle(psSolid);
    const ThvPanel* look = Panel ? Panel.get() : OPanel;
    const QColor c = look ? look->palette().color(QPalette::Window) : QColor(Qt::white);
    canvas.Brush.SetColor(RGB(c.red(), c.green(), c.blue()));
    canvas.Brush.SetStyle(bsSolid);
    canvas.Rectangle(x, y, x + ImageWidth, y + ImageHeight);
    WrapText(canvas, x + 15, y + 15, x + ImageWidth - 15, y + ImageHeight - 15,
             QString::fromStdString(Alt).toStdU16String());
    canvas.Brush = savedBrush;
    canvas.Pen = savedPen;
}

// The destroy event is fired only for a panel that owns a window.
TPanelObj::~TPanelObj() {
    if (MasterList) {
        std::erase(MasterList->PanelList, this);
        if (Panel && MasterList->PanelDestroyEvent)
            MasterList->PanelDestroyEvent(MasterList->EventSender(), Panel.get());
    }
}

} // namespace kx
