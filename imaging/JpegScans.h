// A walk over a JPEG file's markers and scans that tells how its data ends without decoding it:
// the entropy-coded data of each scan is skipped to the marker that follows it. A file of several
// scans (a progressive one) holds its picture complete only once every coefficient of every
// component has been coded to its last bit; the walk follows that from the scans' headers, so that
// a file cut short between or inside its scans is told apart from one that lacks only its end
// marker, in a few kilobytes of memory, where decoding it would keep the coefficients of the whole
// picture.
#pragma once

#include <cstdint>

namespace kx {

class TStream;

struct TJpegScans {
    enum TEnd : std::uint8_t {
        endMarker, // the end-of-image marker follows the last scan
        afterScan, // the file ends after a whole segment, where a marker was to come
        inScan,    // the file ends inside a scan's data, which may or may not be whole
    };
    TEnd End = endMarker;
    int Scans = 0;         // the scans the file holds (the last counted even when cut)
    bool Complete = false; // every component coded to the last bit of every coefficient once the
                           // last scan is read whole
};

// Walks the JPEG at the stream's position to the end of its data; the position is left at the
// end. A stream that holds no JPEG frame and scan header before its end, or whose headers
// contradict each other, raises EJpegError.
TJpegScans WalkJpegScans(TStream& stream);

// Raises EJpegError "JPEG data ends in (or after) scan N, before the picture is complete: the file
// is truncated or damaged" for a file that ends before its scans complete the picture. When
// lastScanTold is false (nothing else tells where the last scan's data ended), a file whose data
// runs to its end inside the scan that completes the picture is taken as cut short too: it cannot
// be told from one that lacks only its end marker.
void CheckJpegScansEnd(const TJpegScans& scans, bool lastScanTold);

} // namespace kx
