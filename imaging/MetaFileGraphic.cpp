/*
 * Reads Windows and enhanced metafiles by playing them through the platform's metafile into a
 * true-colour image, and saves the image as a small enhanced metafile built byte by byte. CanRead
 * only peeks at the head of the stream and puts the position back. Loading and saving report
 * progress through FLastPercent, which each resets to NoPercent so that its first report always
 * goes out.
 */
#include "imaging/MetaFileGraphic.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"

#include <cstring>

namespace kx {

namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"

// Reads a little-endian 32-bit value, the byte order of metafile records; Put32 writes the same
// way into a string that must already be long enough.
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + std::size_t(i)] = char(v >> (8 * i));
}

} // namespace

bool TMetaFileGraphic::CanRead(TStream& stream) const {
    std::uint8_t h[100] = {};
    const std::int64_t n = stream.Read(h, sizeof h);
    // Seeks back by exactly what was read, so a file shorter than the buffer leaves the position
    // where it started.
    stream.Seek(-n, soCurrent);
    if (n >= 44 && Get32(h) == 1 && Get32(h + 40) == EmfSignature)
        return true;
    return n >= 4 && Get32(h) == PlaceableKey;
}

void TMetaFileGraphic::SingleLoadFromStream(TStream& stream, int) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    TMetafile metafile;
    metafile.LoadFromStream(stream);
    FLastPercent = DoProgress(this, OnProgress, 95, 0, 100, FLastPercent);
    NewImage(metafile.Width(), metafile.Height(), ifTrueColor, nullptr, 0, 0);
    // The image is filled before the metafile is played, so the parts it does not paint show
    // BackgroundColor.
    Fill(BackgroundColor);
    metafile.Draw(Canvas(), Rect(0, 0, Width(), Height()));
    Changed();
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

// An enhanced metafile of three records: the header (a 96 dpi reference device, the frame of
// the image's size), one StretchDIBits of the image at (0, 0), and the end record.
void TMetaFileGraphic::SaveToStream(TStream& stream) {
    FLastPercent = NoPercent;
    FLastPercent = DoProgress(this, OnProgress, 0, 0, 100, FLastPercent);
    const std::string dib = AsDib();
    // The DIB string holds a 40-byte info header and biClrUsed four-byte colours, then the pixel
    // bits; bitsSize is the part after the colours.
    const std::uint32_t bmiSize = 40 + GetBitmapInfoHeader().biClrUsed * 4;
    const auto bitsSize = std::uint32_t(dib.size() - bmiSize);
    const int w = Width(), h = Height();
    FLastPercent = DoProgress(this, OnProgress, 5, 0, 100, FLastPercent);

    std::string blit(80, '\0');
    Put32(blit, 0, 81);
    // The second field is the whole record's size: its 80 fixed bytes plus the DIB appended to it.
    Put32(blit, 4, std::uint32_t(80 + dib.size()));
    Put32(blit, 16, std::uint32_t(w - 1));
    Put32(blit, 20, std::uint32_t(h - 1));
    Put32(blit, 40, std::uint32_t(w));
    Put32(blit, 44, std::uint32_t(h));
    Put32(blit, 48, 80);
    Put32(blit, 52, bmiSize);
    Put32(blit, 56, 80 + bmiSize);
    Put32(blit, 60, bitsSize);
    Put32(blit, 64, 0);          // DIB_RGB_COLORS
    Put32(blit, 68, 0x00CC0020); // SRCCOPY
    Put32(blit, 72, std::uint32_t(w));
    Put32(blit, 76, std::uint32_t(h));
    blit += dib;

    std::string eof(20, '\0');
    Put32(eof, 0, 14);
    Put32(eof, 4, 20);
    Put32(eof, 12, 16);
    Put32(eof, 16, 20);

    // The header comes last because its total-size field adds up the sizes of all three records.
    std::string head(88, '\0');
    Put32(head, 0, 1);
    Put32(head, 4, 88);
    Put32(head, 16, std::uint32_t(w - 1));
    Put32(head, 20, std::uint32_t(h - 1));
    // The frame is in hundredths of a millimetre at 96 dpi, rounded to nearest: a width of 100
    // gives (254000 + 48) / 96 = 2646.
    Put32(head, 32, std::uint32_t((std::int64_t(w) * 2540 + 48) / 96));
    Put32(head, 36, std::uint32_t((std::int64_t(h) * 2540 + 48) / 96));
    Put32(head, 40, EmfSignature);
    Put32(head, 44, 0x10000);
    Put32(head, 48, std::uint32_t(head.size() + blit.size() + eof.size()));
    Put32(head, 52, 3);
    head[56] = 1; // handles: the metafile's own
    Put32(head, 72, 960);
    Put32(head, 76, 960);
    Put32(head, 80, 254);
    Put32(head, 84, 254);
    stream.WriteString(head);
    stream.WriteString(blit);
    stream.WriteString(eof);
    FLastPercent = DoProgress(this, OnProgress, 100, 0, 100, FLastPercent);
}

} // namespace kx
