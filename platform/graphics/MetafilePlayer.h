// Playback of Windows metafiles (WMF and EMF records) onto a canvas. The metafile's picture
// frame is stretched into a destination rectangle given in the canvas's logical units; the
// canvas's own mapping, clipping and drawing tools are left as they were found.
#pragma once

#include "platform/graphics/Geometry.h"

#include <string_view>

namespace kx {

class TCanvas;

// Plays a Windows metafile: records starts with the 18-byte metafile header (no placeable
// header). frame is the picture's rectangle in the metafile's logical units (the bounding box
// of a placeable file) and unitsPerInch its resolution, which the metric mapping modes need.
// Returns true when the records were played to their end, false when playback stopped early
// at damaged data (what was drawn until then stays).
bool PlayWmf(TCanvas& canvas, const TRect& dest, std::string_view records, const TRect& frame,
             int unitsPerInch);

// Plays an enhanced metafile (its header record first); its frame fills dest. Returns as
// PlayWmf does.
bool PlayEmf(TCanvas& canvas, const TRect& dest, std::string_view data);

} // namespace kx
