/*
 * Fills a toolbar's colour box from the document's palette each time the box drops down.
 */
#include "richtext/view/periphery/RteCustomToolCtrl.h"

#include "richtext/model/store/TextHeader.h"

#include <QComboBox>

namespace kx {

void TRteCustomToolCtrl::OnColorDropDown(QObject* sender) {
    auto* box = qobject_cast<QComboBox*>(sender);
    if (!PaletteEntries || !box)
        return;
    // Clearing first drops the items of the previous drop-down.
    box->clear();
    for (int i = 0; i < RteColorEntries; ++i)
        if (i < 16 || PaletteEntries[i].Used != 0)
            box->addItem(QString::number(i), i);
}

} // namespace kx
