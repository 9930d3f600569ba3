// The PANEL element: an empty window panel in the text flow that the application fills when it is
// created and draws when the page is printed. It is laid out like an inline image.
#pragma once

#include "html/document/ImageObj.h"
#include "html/document/SectionList.h"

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
    // The copy a printed document draws: a window of the same size, look and visibility, and the
    // print event of the copied document's root.
    TPanelObj(TSectionList* aMasterList, const TPanelObj& t);
    ~TPanelObj() override;

    std::unique_ptr<TFloatingObj> Clone(TSectionList* aMasterList) const override;
    // Sizes the panel: percentages of the space available, else the sizes asked for, keeping the
    // window's natural proportions where only one is given.
    void DrawLogic(TSectionList* root, TCanvas& canvas, TFontObj* fo, int availableWidth,
                   int availableHeight) override;
    // Prints the panel at (x, y): what the application paints for it, else a box with its ALT text.
    void Draw(TCanvas& canvas, int x, int y);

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
