// The bridge between the bitmap codec module and TDibGraphic: an image is read from, or written
// to, a stream in the format that a file name's extension selects ("File.bmp", "File.pcx",
// "File.tga"). Failures raise EGbmError.
#pragma once

#include "imaging/DibGraphic.h"

#include <memory>
#include <string>

namespace kx {

class TMemoryStream;

// The format readers work on a stream whose image starts at position 0: a stream positioned
// elsewhere has the rest copied into a memory stream (kept in copy), which is returned instead.
TStream& StreamFromStart(TStream& stream, std::unique_ptr<TMemoryStream>& copy);

// Reads one image into the graphic (made with the screen's resolution; callers set the file's).
void LoadGraphicWithGbm(TStream& stream, TDibGraphic& graphic, const std::string& fileName,
                        const std::string& options, const TImagingProgressEvent& onProgress);
// Writes the graphic with the format's default options.
void SaveGraphicWithGbm(TStream& stream, TDibGraphic& graphic, const std::string& fileName,
                        const TImagingProgressEvent& onProgress);

} // namespace kx
