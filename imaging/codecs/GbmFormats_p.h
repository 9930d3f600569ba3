// Shared pieces of the three codecs of the bitmap module: the routine table of a format, the
// read-ahead reader, option tests, little-endian helpers and progress.
#pragma once

#include "imaging/codecs/Gbm.h"

#include <cstring>
#include <vector>

namespace kx::gbmdetail {

struct TFormatRoutines {
    TGbmFormatInfo (*Query)();
    TGbmErr (*ReadHeader)(const char* fileName, TStream* stream, TGbm* gbm, const char* options);
    TGbmErr (*ReadPalette)(TStream* stream, TGbm* gbm, TGbmRgb* palette);
    TGbmErr (*ReadData)(TStream* stream, TGbm* gbm, std::uint8_t* data, const TGbmProgress& progress,
                        void* context);
    TGbmErr (*Write)(const char* fileName, TStream* stream, const TGbm* gbm, const TGbmRgb* palette,
                     const std::uint8_t* data, const char* options, const TGbmProgress& progress,
                     void* context);
    // The text of one of the format's own codes, or nullptr.
    const char* (*Err)(TGbmErr code);
    // The most pixels one byte of the format's data can describe, for the header read.
    std::int64_t (*MaxPixelsPerByte)(const TGbm* gbm);
};

extern const TFormatRoutines BmpRoutines;
extern const TFormatRoutines PcxRoutines;
extern const TFormatRoutines TgaRoutines;

// True when the option text holds the word (blank, tab or comma separated; any case).
bool FindWord(const char* options, const char* word);

// Hook-based stream access.
std::int64_t Seek(TStream* stream, std::int64_t offset, int origin);
bool ReadExact(TStream* stream, void* buffer, std::int64_t count);
bool WriteExact(TStream* stream, const void* buffer, std::int64_t count);

inline std::uint16_t Get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The private area of TGbm as a typed record (trivially copyable, well inside 2,000 bytes).
template <class T> void StorePriv(TGbm* gbm, const T& value) {
    static_assert(sizeof(T) <= sizeof(TGbm::priv));
    std::memcpy(gbm->priv, &value, sizeof(T));
}
template <class T> T LoadPriv(const TGbm* gbm) {
    T value;
    std::memcpy(&value, gbm->priv, sizeof(T));
    return value;
}

// Reads through a 16,384-byte buffer; Next returns -1 when a refill delivers nothing.
class TAheadReader {
public:
    explicit TAheadReader(TStream* stream) : FStream(stream), FBuffer(16384) {}
    int Next() {
        if (FPos >= FCount) {
            FCount = ReadSome();
            FPos = 0;
            if (FCount <= 0) {
                FCount = 0;
                return -1;
            }
        }
        return FBuffer[std::size_t(FPos++)];
    }

private:
    int ReadSome();
    TStream* FStream;
    std::vector<std::uint8_t> FBuffer;
    int FPos = 0;
    int FCount = 0;
};

// Reports whole percentages when they change: 0 first (forced), 100 at the end.
class TProgressReporter {
public:
    TProgressReporter(const TGbmProgress& progress, void* context) : FProgress(progress), FContext(context) {
        Report(0);
    }
    void Step(std::int64_t position, std::int64_t max) {
        if (max <= 0)
            return;
        std::int64_t p = position * 100 / max;
        Report(int(p < 0 ? 0 : (p > 100 ? 100 : p)));
    }
    void Report(int percent) {
        if (percent != FLast && FProgress) {
            FLast = percent;
            FProgress(percent, FContext);
        }
    }

private:
    const TGbmProgress& FProgress;
    void* FContext;
    int FLast = -1;
};

} // namespace kx::gbmdetail
