// TMetafile: a Windows metafile picture. It loads placeable and plain WMF files and enhanced
// metafiles (EMF), keeps their records as read, plays them into a rectangle of any canvas and
// writes them back. Registered with TPicture for the "wmf" and "emf" extensions.
#pragma once

#include "platform/graphics/Graphic.h"

#include <string>

namespace kx {

class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;

    const char* ClassName() const override { return "TMetafile"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TMetafile>(); }

    // Size in screen pixels (96 per inch), from the size in hundredths of a millimetre.
    int Width() const override;
    int Height() const override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    bool Empty() const override { return FData.empty(); }

    // True for an enhanced metafile, false for a Windows metafile.
    bool Enhanced() const { return FEnhanced; }
    // Size in hundredths of a millimetre.
    int MMWidth() const { return FMMWidth; }
    int MMHeight() const { return FMMHeight; }
    void SetMMWidth(int value);
    void SetMMHeight(int value);
    // Logical units per inch of a Windows metafile (the placeable header's value); 0 for an
    // enhanced metafile.
    int Inch() const { return FInch; }
    void SetInch(int value);
    // The picture's rectangle: the bounding box in logical units for a Windows metafile, the
    // frame in hundredths of a millimetre for an enhanced one.
    const TRect& Bounds() const { return FBounds; }

    // Plays the records stretched into rect. Damaged records end playback quietly: what was
    // drawn before them stays.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Plays the records; false when playback stopped early at damaged data.
    bool Play(TCanvas& canvas, const TRect& rect);

    // Reads a placeable WMF (key 9AC6CDD7 hex), a plain WMF or an EMF from the stream's
    // position; anything else raises EInvalidGraphic. So does a metafile cut short: one that
    // holds less than its header gives (the EMF's size in bytes, the WMF's in words) or whose
    // record runs past the end of the file, unless all it lacks is its end record.
    void LoadFromStream(TStream& stream) override;
    // Writes an enhanced metafile as read, a Windows metafile as a placeable file.
    void SaveToStream(TStream& stream) override;
    void Assign(const TGraphic& source) override;
    void Clear();

    // The records as held: the EMF file, or the WMF file without its placeable header.
    const std::string& Data() const { return FData; }

private:
    void LoadWmf(std::string data, bool placeable, const std::string& header);

    std::string FData;
    bool FEnhanced = false;
    int FMMWidth = 0;
    int FMMHeight = 0;
    int FInch = 0;
    TRect FBounds;
};

} // namespace kx
