/*
 * Creates the window of a PANEL element, sizes it from the attributes, announces it to the
 * application through the root's create event and adds the object to the root's panel list. The
 * destructor removes the object from that list and fires the destroy event. A window exists only
 * when the root has a drawing surface; without one, the natural size comes from the attributes
 * alone.
 */
#include "html/PanelObj.h"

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
    // The window starts far outside the visible area, at the default 30 by 20.
    setGeometry(-4000, -4000, 30, 20);
}

void ThvPanel::SetVisible(bool value) {
    // setVisible is called only when the flag actually changes.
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
            if (a.Text.find('%') != std::string::npos) {
                // Unlike images, a percent width outside 1 to 100 is clamped rather than ignored.
                // The window then keeps its default width of 30.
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
    // Only a pixel HEIGHT sizes the window; a percent height leaves the default 20.
    if (SpecHeight > 0 && !PercentHeight)
        height = SpecHeight;
    // Window sizes stay within what a window can have.
    width = std::clamp(width, 0, 32000);
    height = std::clamp(height, 0, 32000);
    if (Panel) {
        Panel->resize(width, height);
        if (MasterList->PanelCreateEvent)
            MasterList->PanelCreateEvent(MasterList->EventSender(), Name, PanelType, Source, Panel.get());
        // The size is read back after the create event, so a resize made by the application
        // becomes the natural size.
        NaturalWidth = Panel->width();
        NaturalHeight = Panel->height();
    } else {
        NaturalWidth = width;
        NaturalHeight = height;
    }
    if (MasterList)
        MasterList->PanelList.push_back(this);
}

TPanelObj::~TPanelObj() {
    if (MasterList) {
        // The object leaves the root's list before the destroy event; the window itself is freed
        // afterwards by the unique_ptr member.
        std::erase(MasterList->PanelList, this);
        if (Panel && MasterList->PanelDestroyEvent)
            MasterList->PanelDestroyEvent(MasterList->EventSender(), Panel.get());
    }
}

} // namespace kx
