#include "imaging/PpmGraphic.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kx {

namespace {

constexpr int BufferSize = 4096;
constexpr int NumberCap = 1 << 30;

// Characters of a PPM file through a buffer. The end of the stream gives one newline (so that
// a number at the very end is complete); reading past it is an error.
class TPpmReader {
public:
    TPpmReader(TStream& stream, TPpmGraphic& owner) : FStream(stream), FOwner(owner), FBuffer(BufferSize) {}

    int Get() {
        if (FPos >= FCount) {
            FCount = int(FStream.Read(FBuffer.data(), BufferSize));
            FPos = 0;
            if (FCount <= 0) {
                FCount = 0;
                if (FEndSupplied)
                    FOwner.RaisePPMError("Not a valid PPM file");
                FEndSupplied = true;
                return '\n';
            }
        }
        return FBuffer[std::size_t(FPos++)];
    }
    // A header character: comments removed, line ends read as blanks.
    int HeaderChar() {
        int c = Get();
        if (c == '#') {
            while (c != '\n' && c != '\r')
                c = Get();
        }
        return c == '\r' || c == '\n' ? ' ' : c;
    }
    // Skips everything up to the first digit, reads the digits and consumes the character after.
    int Number() {
        int c = HeaderChar();
        while (c < '0' || c > '9')
            c = HeaderChar();
        std::int64_t v = 0;
        while (c >= '0' && c <= '9') {
            v = std::min<std::int64_t>(v * 10 + (c - '0'), NumberCap);
            c = HeaderChar();
        }
        return int(v);
    }
    // A pixel of a plain PBM file: one "0" or "1"; blanks and anything else between them skipped.
    int Bit() {
        int c = HeaderChar();
        while (c != '0' && c != '1')
            c = HeaderChar();
        return c - '0';
    }
    int Byte() {
        const int c = Get();
        if (FEndSupplied)
            FOwner.RaisePPMError("Not a valid PPM file");
        return c;
    }
    // Bytes left to read: buffered ones and the rest of the stream.
    std::int64_t Available() {
        return (FCount - FPos) + std::max<std::int64_t>(0, FStream.Size() - FStream.Position());
    }

private:
    TStream& FStream;
    TPpmGraphic& FOwner;
    std::vector<std::uint8_t> FBuffer;
    int FPos = 0;
    int FCount = 0;
    bool FEndSupplied = false;
};

class TPpmWriter {
public:
    explicit TPpmWriter(TStream& stream) : FStream(stream) { FBuffer.reserve(BufferSize); }
    ~TPpmWriter() = default;
    void Put(char c) {
        FBuffer.push_back(c);
        if (FBuffer.size() == BufferSize)
            Flush();
    }
    void Text(const std::string& s) {
        for (char c : s)
            Put(c);
    }
    // A number of an ASCII raster: one blank between numbers, a new line before a number that
    // would carry the line past 69 characters.
    void Number(int v) {
        const std::string s = std::to_string(v);
        if (FLine > 0 && FLine + 1 + int(s.size()) > 69) {
            Put('\n');
            FLine = 0;
        }
        if (FLine > 0) {
            Put(' ');
            ++FLine;
        }
        Text(s);
        FLine += int(s.size());
    }
    void Flush() {
        FStream.WriteBuffer(FBuffer.data(), std::int64_t(FBuffer.size()));
        FBuffer.clear();
    }

private:
    TStream& FStream;
    std::string FBuffer;
    int FLine = 0;
};

int Scale(int v, int max) {
    if (max == 255)
        return std::min(v, 255);
    return (std::min(v, max) * 255 + max / 2) / max;
}

} // namespace

bool TPpmGraphic::CanRead(TStream& stream) const {
    char h[2];
    const std::int64_t n = stream.Read(h, 2);
    stream.Seek(-n, soCurrent);
    return n == 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6';
}

void TPpmGraphic::RaisePPMError(const std::string& message) {
    throw EImagingError(message);
}

void TPpmGraphic::SingleLoadFromStream(TStream& stream, int) {
    TPpmReader in(stream, *this);
    if (in.HeaderChar() != 'P')
        RaisePPMError("Not a valid PPM file");
    const int kind = in.HeaderChar() - '0';
    if (kind < 1 || kind > 6)
        RaisePPMError("Not a valid PPM file");
    PpmMode = kind <= 3 ? pmAscii : pmBinary;
    const int width = in.Number();
    const int height = in.Number();
    // A picture without pixels is refused at its header, before anything is sized for it.
    if (const std::string reason = NoPixelsReason(width, height); !reason.empty())
        RaisePPMError(reason);
    const bool bilevel = kind == 1 || kind == 4;
    const int max = bilevel ? 1 : in.Number();
    if (width < 1 || height < 1 || max < 1 || max > 65535)
        RaisePPMError("Not a valid PPM file");
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    const int sampleBytes = max > 255 ? 2 : 1;
    // The smallest raster the header asks for must be there before any memory is taken for it.
    const std::int64_t pixels = std::int64_t(width) * height;
    const std::int64_t need = kind == 4   ? std::int64_t((width + 7) / 8) * height
                              : kind >= 5 ? pixels * channels * sampleBytes
                                          : pixels * channels;
    if (in.Available() < need)
        RaisePPMError("Not a valid PPM file");
    const TImageFormat format = bilevel ? ifBlackWhite : (channels == 3 ? ifTrueColor : ifGray256);
    NewImage(width, height, format, nullptr, 0, 0);
    auto sample = [&]() -> int {
        if (kind <= 3)
            return Scale(in.Number(), max);
        int v = in.Byte();
        if (sampleBytes == 2)
            v = v << 8 | in.Byte();
        return Scale(v, max);
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = GetScanLine(y);
        switch (kind) {
        case 1:
            for (int x = 0; x < width; ++x)
                SetPixelBc1(row, x, std::uint32_t(in.Bit() ^ 1));
            break;
        case 4:
            for (int x = 0; x < width; x += 8)
                row[x / 8] = std::uint8_t(~in.Byte());
            if (width % 8)
                row[width / 8] &= std::uint8_t(0xFF << (8 - width % 8));
            break;
        case 2:
        case 5:
            for (int x = 0; x < width; ++x)
                row[x] = std::uint8_t(sample());
            break;
        default:
            for (int x = 0; x < width; ++x) {
                const int r = sample(), g = sample(), b = sample();
                SetPixelBc24(row, x, MakeRgb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
            }
            break;
        }
    }
    Changed();
}

void TPpmGraphic::SaveToStream(TStream& stream) {
    if (IsEmpty())
        RaisePPMError("Graphic is empty");
    const TImageFormat f = ImageFormat();
    const bool ascii = PpmMode == pmAscii;
    const int kind = (f == ifBlackWhite ? 1 : (f == ifGray16 || f == ifGray256) ? 2 : 3) + (ascii ? 0 : 3);
    TPpmWriter out(stream);
    out.Text("P" + std::to_string(kind) + "\n# Created By Kestrelix Image Library\n" +
             std::to_string(Width()) + " " + std::to_string(Height()) + "\n");
    if (kind != 1 && kind != 4)
        out.Text("255\n");
    // Grey levels: 16-level images as their grey (index x 17), so that they read back the same.
    auto grey = [f](std::uint32_t index) { return int(f == ifGray16 ? index * 17 : index); };
    for (int y = 0; y < Height(); ++y) {
        switch (kind) {
        case 1:
            for (int x = 0; x < Width(); ++x)
                out.Number(int(GetPaletteIndex(x, y) ^ 1));
            break;
        case 2:
            for (int x = 0; x < Width(); ++x)
                out.Number(grey(GetPaletteIndex(x, y)));
            break;
        case 3:
            for (int x = 0; x < Width(); ++x) {
                const TRgb c = GetRGB(x, y);
                out.Number(RgbRed(c));
                out.Number(RgbGreen(c));
                out.Number(RgbBlue(c));
            }
            break;
        case 4: {
            const std::uint8_t* row = GetScanLine(y);
            for (int x = 0; x < Width(); x += 8) {
                std::uint8_t b = std::uint8_t(~row[x / 8]);
                if (Width() - x < 8)
                    b &= std::uint8_t(0xFF << (8 - (Width() - x)));
                out.Put(char(b));
            }
            break;
        }
        case 5:
            for (int x = 0; x < Width(); ++x)
                out.Put(char(grey(GetPaletteIndex(x, y))));
            break;
        default:
            for (int x = 0; x < Width(); ++x) {
                const TRgb c = GetRGB(x, y);
                out.Put(char(RgbRed(c)));
                out.Put(char(RgbGreen(c)));
                out.Put(char(RgbBlue(c)));
            }
            break;
        }
    }
    if (ascii)
        out.Put('\n');
    out.Flush();
}

} // namespace kx
