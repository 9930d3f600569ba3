#include "html/parser/FrameViewerBase.h"

namespace kx {

TFrameViewerBase::TFrameViewerBase(QWidget* parent) : QWidget(parent) {
    // Nothing is erased before painting: the frames cover the whole window.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

} // namespace kx
