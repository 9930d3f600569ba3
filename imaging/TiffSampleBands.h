// TTiffSampleBands: the 8- or 16-bit samples of a TIFF page, band after band, whatever the page's
// layout: rows in strips or in tiles, the samples of a pixel side by side or each in a plane of its
// own. A band is a row of tiles, a strip of a page in planes, or a single row of a page in strips
// (read row by row, so that a page of one large strip needs no buffer of its size). Each band holds
// its rows of the page's full width, each pixel as its first samples (grey, or grey and alpha), every
// sample as a 16-bit value of the levels the file gives it (0..255 for 8 bits).
#pragma once

#include <cstdint>
#include <vector>

struct tiff;

namespace kx {

class TTiffSampleBands {
public:
    // The bands of the current page of the file, width x height pixels of `samples` samples each
    // (at most as many as the file's pixels have) of 8 or 16 bits. Raises ETiffError for a page of
    // other sample sizes or whose tiles or strips cannot hold its pixels, EAllocationLimit for
    // buffers beyond the allocation limit.
    TTiffSampleBands(::tiff* tif, int width, int height, int samples);

    int BandRows() const { return FBandRows; }
    // The band whose first row is y0 (a multiple of BandRows()): its rows one after the other,
    // `samples` values a pixel. Raises ETiffError when the page's data cannot be read (cut short
    // or damaged).
    const std::uint16_t* Read(int y0);

private:
    // Reads the tile, strip or row of the plane that holds pixel (x0, y0) into FChunk.
    void ReadChunk(int x0, int y0, int rows, int plane);
    // The sample at that index of FChunk.
    std::uint16_t ChunkSample(std::size_t index) const;

    ::tiff* FTif;
    int FWidth, FHeight, FSamples;
    bool FTiled = false, FPlanes = false;
    int FSampleBytes = 2; // 1 or 2
    int FFileSamples = 1; // the samples of a pixel in a tile, strip or row
    int FChunkWidth = 0;  // pixels across a tile, or the page's width
    int FBandRows = 1;    // rows of a tile or a strip; 1 when read row by row
    std::vector<std::uint8_t> FChunk;
    std::vector<std::uint16_t> FBand;
};

} // namespace kx
