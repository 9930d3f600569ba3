// The PANEL element: an empty window panel in the text flow that the application fills when it is
// created and draws when the page is printed. It is laid out like an inline image.
#pragma once

#include "html/ImageObj.h"
#include "html/SectionList.h"

#include <QFrame>
#include <memory>
#include <string>

namespace kx {

class TCellBasic;

// The panel's window: white, single border, with a visible flag of its own.
class ThvPanel : public QFrame {
public:
    explicit ThvPanel(QWidget* parent);
    bool FVisible = true;
    void SetVisible(bool value);
};

class TPanelObj : public TFloatingObj {
public:
    TPanelObj(TSectionList* aMasterList, int position, TAttributeList& l, TCellBasic* aCell);
    ~TPanelObj() override;

    TSectionList* MasterList;
    int NaturalWidth = 30;
    int NaturalHeight = 20;
    bool IsCopy = false;
    bool ShowIt = false;
    std::unique_ptr<ThvPanel> Panel; // nullptr when the document has no drawing surface
    ThvPanel* OPanel = nullptr;      // in a copy: the window of the panel copied
    void* OSender = nullptr;         // in a copy: the viewer
    TPanelPrintEvent PanelPrintEvent;
    std::string Name;
    std::string Source;
    std::string PanelType;
};

} // namespace kx
