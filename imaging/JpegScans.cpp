#include "imaging/JpegScans.h"

#include "imaging/ImagingError.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

constexpr int NoByte = -1;

// The stream's bytes through a buffer of its own.
class TByteReader {
public:
    explicit TByteReader(TStream& stream) : FStream(stream), FBuffer(64 * 1024) {}

    int Next() {
        if (FAt == FGot && !Fill())
            return NoByte;
        return FBuffer[FAt++];
    }

    // Reads count bytes into out; false when the data ends first.
    bool Read(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int b = Next();
            if (b == NoByte)
                return false;
            out[i] = std::uint8_t(b);
        }
        return true;
    }

    // Skips count bytes; false when the data ends first.
    bool Skip(std::size_t count) {
        while (count > 0) {
            if (FAt == FGot && !Fill())
                return false;
            const std::size_t step = std::min(count, FGot - FAt);
            FAt += step;
            count -= step;
        }
        return true;
    }

    // Moves to the next 0xFF byte and past it; false when the data ends first.
    bool PastNextFF() {
        for (;;) {
            if (FAt == FGot && !Fill())
                return false;
            const void* ff = std::memchr(FBuffer.data() + FAt, 0xFF, FGot - FAt);
            if (ff) {
                FAt = std::size_t(static_cast<const std::uint8_t*>(ff) - FBuffer.data()) + 1;
                return true;
            }
            FAt = FGot;
        }
    }

private:
    bool Fill() {
        const std::int64_t got = FStream.Read(FBuffer.data(), std::int64_t(FBuffer.size()));
        FAt = 0;
        FGot = got > 0 ? std::size_t(got) : 0;
        return FGot > 0;
    }

    TStream& FStream;
    std::vector<std::uint8_t> FBuffer;
    std::size_t FAt = 0;
    std::size_t FGot = 0;
};

bool Restart(int marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// A frame header's marker: SOF0 to SOF15 but DHT, JPG and DAC.
bool FrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

[[noreturn]] void Damaged(const std::string& what) {
    throw EJpegError("JPEG data damaged: " + what);
}

// How far each coefficient of each component is known: the lowest bit its scans have coded so far,
// or none while no scan has coded it.
class TProgression {
public:
    static constexpr int Uncoded = 99;

    void Frame(const std::vector<int>& ids) {
        FIds = ids;
        FLowestBit.assign(ids.size(), {});
        for (auto& bits : FLowestBit)
            bits.fill(Uncoded);
    }
    bool HasFrame() const { return !FIds.empty(); }

    int Component(int id) const {
        const auto at = std::find(FIds.begin(), FIds.end(), id);
        if (at == FIds.end())
            Damaged("a scan names component " + std::to_string(id) + ", which the frame does not have");
        return int(at - FIds.begin());
    }

    // A scan of a sequential frame codes its components whole; one of a progressive frame codes the
    // coefficients from first to last of its components, down to bit low: a first scan (high 0)
    // from nothing, a refinement one more bit of what the scan before it left at high.
    void Scan(const std::vector<int>& components, bool progressive, int first, int last, int high, int low) {
        if (!progressive) {
            first = 0;
            last = 63;
            high = 0;
            low = 0;
        }
        last = std::min(last, 63);
        for (const int c : components)
            for (int k = first; k <= last; ++k) {
                int& bit = FLowestBit[std::size_t(c)][std::size_t(k)];
                if (high == 0 || bit == high)
                    bit = low;
            }
    }

    bool Complete() const {
        return std::all_of(FLowestBit.begin(), FLowestBit.end(), [](const auto& bits) {
            return std::all_of(bits.begin(), bits.end(), [](int bit) { return bit == 0; });
        });
    }

private:
    std::vector<int> FIds;
    std::vector<std::array<int, 64>> FLowestBit;
};

} // namespace

TJpegScans WalkJpegScans(TStream& stream) {
    TByteReader in(stream);
    const int b0 = in.Next(), b1 = in.Next();
    if (b0 != 0xFF || b1 != 0xD8)
        throw EJpegError("Not a JPEG file: it does not start with the start-of-image marker");
    TJpegScans result;
    TProgression progression;
    bool progressive = false;
    int marker = NoByte; // a marker that a scan's data ended at
    for (;;) {
        if (marker == NoByte) {
            // Bytes between segments are skipped, as the library skips them (with a warning).
            if (!in.PastNextFF()) {
                result.End = TJpegScans::afterScan;
                break;
            }
            do
                marker = in.Next();
            while (marker == 0xFF);
            if (marker == NoByte) {
                result.End = TJpegScans::afterScan;
                break;
            }
        }
        const int m = marker;
        marker = NoByte;
        if (m == 0xD9) {
            result.End = TJpegScans::endMarker;
            break;
        }
        if (m == 0x00 || m == 0x01 || Restart(m))
            continue; // no segment follows
        std::uint8_t head[2];
        if (!in.Read(head, 2)) {
            result.End = TJpegScans::afterScan;
            break;
        }
        const std::size_t length = std::size_t(head[0]) << 8 | head[1];
        if (length < 2)
            Damaged("a segment of " + std::to_string(length) + " bytes");
        if (!FrameMarker(m) && m != 0xDA) {
            if (!in.Skip(length - 2)) {
                result.End = TJpegScans::afterScan;
                break;
            }
            continue;
        }
        std::vector<std::uint8_t> body(length - 2);
        if (!in.Read(body.data(), body.size())) {
            result.End = TJpegScans::afterScan;
            break;
        }
        if (FrameMarker(m)) {
            if (progression.HasFrame())
                Damaged("a second frame header");
            if (body.size() < 6 || body.size() < 6 + 3 * std::size_t(body[5]) || body[5] == 0)
                Damaged("a frame header of " + std::to_string(length) + " bytes");
            std::vector<int> ids;
            for (int c = 0; c < body[5]; ++c)
                ids.push_back(body[6 + 3 * std::size_t(c)]);
            progression.Frame(ids);
            progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
            continue;
        }
        // A scan: its header, then its data up to the marker that ends it.
        if (!progression.HasFrame())
            Damaged("a scan before the frame header");
        const std::size_t count = body.empty() ? 0 : body[0];
        if (count == 0 || body.size() < 4 + 2 * count)
            Damaged("a scan header of " + std::to_string(length) + " bytes");
        std::vector<int> components;
        for (std::size_t c = 0; c < count; ++c)
            components.push_back(progression.Component(body[1 + 2 * c]));
        const std::uint8_t* spectral = body.data() + 1 + 2 * count;
        progression.Scan(components, progressive, spectral[0], spectral[1], spectral[2] >> 4,
                         spectral[2] & 15);
        ++result.Scans;
        result.Complete = progression.Complete();
        for (;;) {
            if (!in.PastNextFF()) {
                result.End = TJpegScans::inScan;
                return result;
            }
            int next = in.Next();
            while (next == 0xFF)
                next = in.Next();
            if (next == NoByte) {
                result.End = TJpegScans::inScan;
                return result;
            }
            if (next != 0x00 && !Restart(next)) {
                marker = next;
                break;
            }
        }
    }
    if (result.Scans == 0)
        throw EJpegError("JPEG data damaged: the file holds no scan of its picture");
    return result;
}

void CheckJpegScansEnd(const TJpegScans& scans, bool lastScanTold) {
    if (scans.End == TJpegScans::endMarker)
        return;
    if (!scans.Complete)
        throw EJpegError(std::string("JPEG data ends ") + (scans.End == TJpegScans::inScan ? "in" : "after") +
                         " scan " + std::to_string(scans.Scans) +
                         ", before the picture is complete: the file is truncated or damaged");
    if (scans.End == TJpegScans::inScan && !lastScanTold)
        throw EJpegError("JPEG data ends in its last scan, " + std::to_string(scans.Scans) +
                         ", without the end-of-image marker: the file is truncated or damaged");
}

} // namespace kx
