// TPngGraphic: a PNG file as a TDibGraphic, read and written through libpng over a stream. Every
// colour type and bit depth is read; transparency is composited against a background colour,
// 16-bit samples are cut to 8 bits and the gamma of the file is corrected for the screen.
#pragma once

#include "imaging/DibGraphic.h"

#include <memory>

namespace kx {

enum TPngCompressionLevel : std::uint8_t { pcLow, pcMedium, pcHigh };

class TPngGraphic : public TDibGraphic {
public:
    const char* ClassName() const override { return "TPngGraphic"; }
    std::unique_ptr<TDibGraphic> NewDibInstance() const override;

    // The PNG signature; the position is left as it was.
    bool CanRead(TStream& stream) const override;
    // Reads the PNG at the stream's position (index is ignored). Raises EPNGError with libpng's
    // message or with the class's own.
    void SingleLoadFromStream(TStream& stream, int index) override;
    // Writes the image as a PNG at the stream's position.
    void SaveToStream(TStream& stream) override;

    // Loads composite transparency on white paper, as a printed page shows it, whatever background
    // the file suggests for a screen.
    void CompositeOnPaper() {
        BackgroundColor = CWhiteRgb;
        UseOwnBackground = true;
    }

    // Gamma written as gAMA; after a load the file's gamma (0.5 when it gives none).
    double FileGamma = 0.5;
    // What transparency is composited against on load (unless the file has a bKGD chunk and
    // UseOwnBackground is off); written as bKGD when WriteBackground is set.
    TRgb BackgroundColor = CBlackRgb;
    // The colour written as transparent when WriteTransparency is set.
    TRgb TransparentColor = CBlackRgb;
    bool UseOwnBackground = false;
    // Deflate level 1, 5 or 9.
    TPngCompressionLevel CompressionLevel = pcMedium;
    bool Interlaced = true;
    bool WriteBackground = false;
    bool WriteTransparency = false;

private:
    struct TReadState;
    struct TWriteState;
    bool ReadBody(TReadState& state);
    void ReadInner(TReadState& state);
    bool WriteBody(TWriteState& state);
    void WriteInner(TWriteState& state);
    void Progress(int position, int min, int max, bool force = false);
};

} // namespace kx
