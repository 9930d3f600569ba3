// TTiffCodedReader: the pages of a TIFF file as the file codes them, for printing a fax page
// without decoding it: a one-bit page of CCITT Group 3 or Group 4 data goes into a PDF file as
// it stands. The file is opened once for all its pages: they are counted, read as coded, or
// decoded as images through the one open file.
#pragma once

#include "platform/printing/CodedImage.h"

#include <cstdint>
#include <memory>

namespace kx {

class TStream;
class TTiffFile;
class TTiffGraphic;

// One page of a TIFF file as the file codes it.
struct TTiffCodedPage {
    std::uint16_t XDpi = 0; // as the file gives them; 0 when it gives none
    std::uint16_t YDpi = 0;
    TCodedImage Image;
};

// Reads the pages of the TIFF at a stream's start as they are coded, the file kept open from page
// to page. The stream must outlive the reader.
class TTiffCodedReader {
public:
    // Raises ETiffError "TIFFOpen" when the stream holds no TIFF.
    explicit TTiffCodedReader(TStream& stream);
    ~TTiffCodedReader();
    TTiffCodedReader(const TTiffCodedReader&) = delete;
    TTiffCodedReader& operator=(const TTiffCodedReader&) = delete;

    // Page index (1-based) when it is a one-bit page of CCITT Group 3 or Group 4 data in a single
    // strip, its pixels counting from white or from black, which a PDF file can hold as it stands;
    // false for any other page, which is to be read as an image (TTiffGraphic::SingleLoadFromStream).
    bool ReadPage(int index, TTiffCodedPage& page);
    // The number of pages, as TTiffGraphic::GetImageCount counts them (ETiffError when a further
    // page's directory cannot be read).
    int PageCount();
    // Page index (1-based) decoded into the image, as TTiffGraphic::SingleLoadFromStream reads it.
    void ReadImage(int index, TTiffGraphic& page);

private:
    std::unique_ptr<TTiffFile> FFile;
    std::int64_t FStreamSize = 0;
};

} // namespace kx
