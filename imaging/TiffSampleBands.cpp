/*
 * Turns a page's strips or tiles into bands of 16-bit samples. The constructor reads the page's
 * layout tags once, refuses layouts it cannot take, and sizes two buffers: FChunk for one raw
 * tile, strip or row, and FBand for the band that is handed out. Read takes a band's first row,
 * which is a multiple of BandRows(), and walks the page's planes and the chunks across the band.
 * For each chunk, ReadChunk decodes it into FChunk and ChunkSample widens its samples into FBand.
 * The pointer Read returns is FBand's own buffer, so the next Read overwrites it.
 */
#include "imaging/TiffSampleBands.h"

#include "imaging/CodecBindings_p.h"
#include "platform/core/AllocationBudget.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

TTiffSampleBands::TTiffSampleBands(::tiff* tif, int width, int height, int samples)
    : FTif(tif), FWidth(width), FHeight(height), FSamples(samples) {
    std::uint16_t planar = PLANARCONFIG_CONTIG, fileSamples = 1, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &fileSamples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    // The requested samples must all exist in the file's pixels: asking for grey and alpha (2)
    // from a page of one sample raises this error.
    if (fileSamples < samples)
        RaiseTiffError("Samples per pixel: " + std::to_string(fileSamples));
    if (bits != 8 && bits != 16)
        RaiseTiffError("Bits per sample: " + std::to_string(bits));
    FSampleBytes = bits / 8;
    FTiled = TIFFIsTiled(tif) != 0;
    // A page of a single sample stored in separate planes is read as contiguous, because its one
    // plane holds every pixel.
    FPlanes = planar == PLANARCONFIG_SEPARATE && fileSamples > 1;
    // In planes, each chunk carries one sample per pixel.
    FFileSamples = FPlanes ? 1 : fileSamples;
    std::uint64_t chunkBytes = 0;
    if (FTiled) {
        std::uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        if (tileWidth == 0 || tileLength == 0)
            RaiseTiffError("Invalid tile size");
        // A tile keeps its whole width at the page's right edge; the band takes the page's rows only.
        FChunkWidth = int(std::min<std::uint32_t>(tileWidth, INT32_MAX));
        // A band is one row of tiles, cut to the page's height when the page is shorter than a
        // tile: 256-row tiles over a 100-row page give bands of 100 rows.
        FBandRows = int(std::min<std::uint32_t>(tileLength, std::uint32_t(height)));
        chunkBytes = TIFFTileSize64(tif);
    } else {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        FChunkWidth = width;
        // Contiguous strips are read row by row, since TIFFReadScanline gives one row whatever the
        // strip's height. A plane is read strip by strip, so its band is a whole strip, and a
        // rows-per-strip larger than the page becomes the page's height.
        FBandRows = FPlanes ? int(std::clamp<std::uint32_t>(rowsPerStrip, 1, std::uint32_t(height))) : 1;
        chunkBytes = FPlanes ? TIFFVStripSize64(tif, std::uint32_t(FBandRows)) : TIFFScanlineSize64(tif);
    }
    // These are the bytes one chunk must give for the rows a band uses. They are checked against
    // the library's own chunk size so that the copies in Read stay inside FChunk.
    const std::uint64_t need =
        AllocationBytes({FChunkWidth, FPlanes || FTiled ? FBandRows : 1, FFileSamples, FSampleBytes});
    if (chunkBytes < need)
        RaiseTiffError("The page's " + std::string(FTiled ? "tiles" : "strips") + " cannot hold its pixels");
    CheckAllocation(FTiled ? "TIFF tile" : "TIFF strip", chunkBytes);
    // The band is checked at two bytes per sample, the size of its uint16_t values.
    CheckAllocation("TIFF band", AllocationBytes({width, FBandRows, samples, 2}));
    FChunk.resize(std::size_t(chunkBytes));
    FBand.resize(std::size_t(width) * std::size_t(FBandRows) * std::size_t(samples));
}

void TTiffSampleBands::ReadChunk(int x0, int y0, int rows, int plane) {
    const auto sample = std::uint16_t(plane);
    // For contiguous strips, one row of sample 0 is read into FChunk; rows is 1 here.
    if (!FTiled && !FPlanes) {
        if (TIFFReadScanline(FTif, FChunk.data(), std::uint32_t(y0), 0) < 0)
            RaiseTiffError("TIFFReadScanline: row " + std::to_string(y0 + 1) +
                           " cannot be read: the file is truncated or damaged");
        return;
    }
    // Only the rows still in the band count: the last band of a 100-row page in 64-row strips
    // needs 36 rows.
    const std::size_t bytes =
        std::size_t(FChunkWidth) * std::size_t(rows) * std::size_t(FFileSamples) * std::size_t(FSampleBytes);
    // A tile is decoded whole (size -1 lets the library use the tile's size, which FChunk was
    // sized to), while a strip is decoded only up to the bytes needed. Either one counts as read
    // only when it gave at least those bytes.
    const bool whole =
        FTiled ? TIFFReadEncodedTile(FTif,
                                     TIFFComputeTile(FTif, std::uint32_t(x0), std::uint32_t(y0), 0, sample),
                                     FChunk.data(), tmsize_t(-1)) >= tmsize_t(bytes)
               : TIFFReadEncodedStrip(FTif, TIFFComputeStrip(FTif, std::uint32_t(y0), sample), FChunk.data(),
                                      tmsize_t(bytes)) >= tmsize_t(bytes);
    if (!whole)
        RaiseTiffError(std::string(FTiled ? "TIFFReadEncodedTile: the tile at "
                                          : "TIFFReadEncodedStrip: the strip at ") +
                       std::to_string(x0) + ", " + std::to_string(y0) +
                       " cannot be read: the file is truncated or damaged");
}

std::uint16_t TTiffSampleBands::ChunkSample(std::size_t index) const {
    if (FSampleBytes == 1)
        return FChunk[index];
    std::uint16_t sample = 0;
    // The bytes are copied rather than cast, because FChunk is a byte buffer that need not be
    // aligned for 16-bit reads.
    std::memcpy(&sample, FChunk.data() + 2 * index, 2);
    return sample;
}

const std::uint16_t* TTiffSampleBands::Read(int y0) {
    // The last band may be shorter: with 64-row bands over 100 rows, Read(64) copies 36 rows.
    const int rows = std::min(FBandRows, FHeight - y0);
    const int planes = FPlanes ? FSamples : 1;
    for (int plane = 0; plane < planes; ++plane)
        for (int x0 = 0; x0 < FWidth; x0 += FChunkWidth) {
            ReadChunk(x0, y0, rows, plane);
            // A tile past the right edge is clipped: 256-wide tiles over a 600-wide page leave 88
            // pixels from the third tile.
            const int across = std::min(FChunkWidth, FWidth - x0);
            for (int r = 0; r < rows; ++r) {
                // A chunk row is FChunkWidth pixels of FFileSamples samples, which for tiles is
                // the tile's width rather than the page's.
                std::size_t in = std::size_t(r) * std::size_t(FChunkWidth) * std::size_t(FFileSamples);
                std::uint16_t* out =
                    FBand.data() + (std::size_t(r) * std::size_t(FWidth) + std::size_t(x0)) * FSamples;
                for (int x = 0; x < across; ++x, in += std::size_t(FFileSamples), out += FSamples) {
                    // In planes, each pass fills one sample of every pixel. A contiguous pixel
                    // gives its first FSamples samples and skips any further ones.
                    if (FPlanes)
                        out[plane] = ChunkSample(in);
                    else
                        for (int s = 0; s < FSamples; ++s)
                            out[s] = ChunkSample(in + std::size_t(s));
                }
            }
        }
    return FBand.data();
}

} // namespace kx
