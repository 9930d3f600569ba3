// TTiffGraphic: one page of a TIFF file as a TDibGraphic, read and written through libtiff over a
// stream. Multi-page fax files are read page by page (GetImageCount, then SingleLoadFromStream
// with the 1-based page number); pages with alpha are read composited on white paper, as they
// print. Pages are written one per file or appended. Besides the nine standard text tags the class
// carries twenty private text tags, 40000 to 40019, of which the first holds the image view's
// annotations.
#pragma once

#include "imaging/DibGraphic.h"

#include <array>
#include <climits>
#include <memory>
#include <string>

struct tiff; // libtiff's TIFF

namespace kx {

enum TTiffCompression : std::uint8_t {
    tcNone,
    tcPackbits,
    tcGroup3_1d,
    tcGroup3_2d,
    tcGroup4,
    tcZLib,
    tcJPEG
};

// "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D", "CCITT Group 4", "ZLib", "JPEG".
std::string TiffCompressionStr(TTiffCompression compression);

// A private text tag: read when a page is read, written when a page is written, each only when
// its flag is set.
struct TCustomTiffTag {
    bool Read = false;
    bool Write = false;
    std::string Value;
};

using TJpegQuality = std::uint8_t;

class TTiffGraphic : public TDibGraphic {
public:
    TTiffGraphic();
    ~TTiffGraphic() override;

    const char* ClassName() const override { return "TTiffGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override;

    // The inherited copy; the coding becomes the default of the copy's format, and a TIFF
    // source also gives its rows per strip.
    using TDibGraphic::Assign;
    void Assign(const TGraphic& source) override;

    // The inherited NewImage, then the default coding of the format: Group 4 for black and white,
    // PackBits for everything else.
    void NewImage(int width, int height, TImageFormat format, const TMaxLogPalette* palette,
                  std::uint16_t xDpi, std::uint16_t yDpi);

    TTiffCompression Compression() const { return FCompression; }
    // Raises EImagingError "%s compression not supported with %s images" for a coding the
    // current format cannot take.
    void SetCompression(TTiffCompression value);
    int RowsPerStrip() const { return FRowsPerStrip; }
    // Bounded to 1..4096.
    void SetRowsPerStrip(int value);

    std::string GetAnnotationTag() const { return FCustomTags[0].Value; }
    void SetAnnotationTag(const std::string& value) { FCustomTags[0].Value = value; }
    // UserTag2..UserTag20 for index 1..19; nullptr for any other index.
    TCustomTiffTag* GetCustomTiffTag(int index);

    // "II" with 42 little-endian or "MM" with 42 big-endian; the position is left as it was.
    bool CanRead(TStream& stream) const override;
    // The number of pages of the TIFF at the stream's start; ETiffError "TIFFOpen" when it is
    // none, and ETiffError when a further page's directory cannot be read.
    int GetImageCount(TStream& stream) override;
    // Reads page index (1-based) of the TIFF that starts at the stream's position.
    void SingleLoadFromStream(TStream& stream, int index) override;
    // Writes the image as a one-page TIFF at the stream's position.
    void SaveToStream(TStream& stream) override;
    // Adds the image as a further page of the TIFF in the stream (an empty stream gets a one-page
    // file).
    void AppendToStream(TStream& stream) override;

    // The standard text tags 269, 270, 271, 272, 285, 305, 306, 315 and 316.
    std::string DocumentName, ImageDescription, Make, Model, PageName, Software, DateTime, Artist,
        HostComputer;
    // Quality handed to the JPEG coder when writing tcJPEG; 0 leaves the coder's own default.
    TJpegQuality JpegQuality = 0;

private:
    // Decodes pages through the file it holds open.
    friend class TTiffCodedReader;

    // Reading a page: its tags choose the format and the pixel path, then one of the paths
    // fills the image.
    void ReadPage(::tiff* tif, int index);
    void ReadPageTexts(::tiff* tif);
    void ReadGreyBands(::tiff* tif);
    void ReadFaxRows(::tiff* tif, std::size_t scanBytes);
    void ReadRgbaBands(::tiff* tif, bool tiled);
    void ReadStrips(::tiff* tif, std::size_t scanBytes, int bytesPerPixel);
    void WritePage(::tiff* tif);
    void Progress(int position, int min, int max, bool force = false);

    TTiffCompression FCompression = tcPackbits;
    int FRowsPerStrip = INT_MAX;
    std::array<TCustomTiffTag, 20> FCustomTags; // UserTag1 (the annotations) .. UserTag20
};

} // namespace kx
