// Rich-text sections for a host that places them on pages: a text engine made from a stream,
// filled with as much of a longer text as fits a given height (the rest flowing on), and painted
// into a rectangle of a canvas, rotated by a multiple of a degree. Each callback does nothing for
// an object that is not an editing engine. Nothing in the print server calls them.
#pragma once

#include "platform/graphics/Geometry.h"

#include <variant>

namespace kx {

class TCanvas;
class TComponent;
class TRteRTFText;
class TRteRTFTextInput;
class TStream;

// Where a section's text comes from: a stream, the rest of another engine's text from a
// position on, or nothing.
using TRteSectionSource = std::variant<std::monostate, TStream*, TRteRTFText*>;

// A new engine with the owner that hides insert points and measures on the printer, loaded from
// the stream in the format the stream shows. The caller owns it.
TRteRTFTextInput* RteFOnCreateRTFObject(TComponent* owner, TStream* stream);
// The engine's text replaced by the stream's, read from its start.
void RteFOnUpdateRTFObject(TRteRTFText* engine, TStream* stream);
// Fills the engine with what fits its logical height of the source's text (position: where the
// source's part starts; it advances by the characters taken). The rest is written as RTF to the
// overflow stream when one is given and deleted; true when text was left over. height: the bottom
// of the last line that fits.
bool RteFOnLoadRTFSection(TRteRTFText* engine, TStream* overflow, int& height,
                          const TRteSectionSource& source, int& position);
// Prepares the engine for painting into rect of the canvas: the layout takes the rectangle's size
// (exchanged for a quarter or three quarters of a turn), the zoom (100 with full zoom).
void RteFOnCanvasToRTFObject(TRteRTFText* engine, TCanvas* canvas, const TRect& rect, bool fullZoom, int zoom,
                             int angle);
// Paints the engine's text into rect, rotated counter-clockwise by angle degrees.
void RteFOnRenderRTFObject(TRteRTFText* engine, TCanvas* canvas, const TRect& rect, bool fullZoom, int zoom,
                           int angle);

} // namespace kx
