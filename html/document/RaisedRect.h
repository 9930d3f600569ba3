// Raised and sunken frames (of images, tables and cells) in the colours that suit the document
// and the device it is drawn on.
#pragma once

#include "platform/graphics/Color.h"

namespace kx {

class TCanvas;
class TSectionList;

// A raised or sunken frame in the colours that suit the document and the device.
void RaisedRect(const TSectionList& sectionList, TCanvas& canvas, int x1, int y1, int x2, int y2, bool raised,
                int w);
// A raised or sunken frame of width w in the colours given.
void RaisedRectColor(const TSectionList& sectionList, TCanvas& canvas, int x1, int y1, int x2, int y2,
                     TColor light, TColor dark, bool raised, int w);

} // namespace kx
