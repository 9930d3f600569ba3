// Coding an image's pixels for the printer's spool file (FlateCodedImage) against libpng's default
// writer on the same pixels (zlib's default level, libpng's default row filters), on the pictures
// image jobs bring: a colour gradient, a photo, a grey scan of text, a chart of a few colours in
// 24 bits, a 256-colour picture, a black-and-white fax page and a GIF drawn onto a 24-bit page.
//
//   BM_FlateCoded/N   FlateCodedImage of picture N; counter bytes (the coded data)
//   BM_Libpng/N       the same pixels written by libpng with its defaults; counter bytes (the file)
//
// Picture files named by KX_BENCH_PICTURES (paths separated by ':'), loaded as image jobs load them
// (a GIF drawn onto a white 24-bit page):
//   BM_File/NAME      FlateCodedImage of the picture; counters bytes, file_bytes, bits and
//                     components of the coded samples, source_bits the loaded picture's bits a
//                     pixel, grey (1 when every pixel is a grey level)
//   BM_Grey8/NAME     a grey picture's levels as an 8-bit grey image, and
//   BM_Grey24/NAME    as a 24-bit image, each through FlateCodedImage
//
// Build and run:
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON && ninja -C build-bench
//   kx_bench_FlateCodingBench && build-bench/tests/kx_bench_FlateCodingBench
#include "imaging/BitmapGraphic.h"
#include "imaging/DibGraphic.h"
#include "imaging/FlateCodedImage.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/GifImage.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kx;

struct TPicture {
    const char* Name;
    std::unique_ptr<TDibGraphic> Image;
};

std::unique_ptr<TDibGraphic> Make(int width, int height, TImageFormat format, int dpi = 150) {
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(width, height, format, nullptr, std::uint16_t(dpi), std::uint16_t(dpi));
    return image;
}

const std::vector<TPicture>& Pictures() {
    static const std::vector<TPicture> pictures = [] {
        std::vector<TPicture> list;
        // The image jobs benchmark's picture.
        auto gradient = Make(400, 300, ifTrueColor);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                gradient->SetRGB(x, y, MakeRgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
        list.push_back({"gradient", std::move(gradient)});
        // Smooth shapes with sensor noise.
        auto photo = Make(1200, 900, ifTrueColor);
        std::uint32_t seed = 1;
        auto noise = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return int(seed >> 16 & 7) - 3;
        };
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; ++x) {
                const double v = 128 + 60 * std::sin(x / 70.0) * std::cos(y / 50.0);
                auto c = [&](double f) { return std::uint8_t(std::clamp(int(v * f) + noise(), 0, 255)); };
                photo->SetRGB(x, y, MakeRgb(c(1.1), c(0.9), c(0.7)));
            }
        list.push_back({"photo", std::move(photo)});
        // A grey scan of text-like strokes.
        auto scan = Make(850, 1100, ifGray256, 100);
        scan->Fill(CWhiteRgb);
        for (int line = 0; line < 40; ++line)
            for (int x = 60; x < 790; ++x)
                if ((x / 7 + line) % 5 != 0)
                    for (int y = 60 + line * 25; y < 72 + line * 25; ++y)
                        scan->SetRGB(x, y, (x + y) % 3 ? MakeRgb(40, 40, 40) : MakeRgb(90, 90, 90));
        list.push_back({"scan", std::move(scan)});
        // Bars and labels in six colours, kept in 24 bits.
        auto chart = Make(800, 600, ifTrueColor, 96);
        chart->Fill(CWhiteRgb);
        const TRgb colours[] = {MakeRgb(200, 30, 30), MakeRgb(30, 120, 200), MakeRgb(40, 160, 60),
                                MakeRgb(240, 180, 20), MakeRgb(0, 0, 0)};
        for (int bar = 0; bar < 12; ++bar)
            for (int x = 40 + bar * 60; x < 80 + bar * 60; ++x)
                for (int y = 560 - (bar * 37 % 400 + 60); y < 560; ++y)
                    chart->SetRGB(x, y, colours[bar % 4]);
        for (int x = 30; x < 780; ++x)
            chart->SetRGB(x, 560, colours[4]);
        list.push_back({"chart", std::move(chart)});
        // A 256-colour picture of the standard palette.
        auto palette = Make(640, 480, ifColor256);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                palette->SetPaletteIndex(x, y, std::uint32_t((x / 8 + y / 6) % 256));
        list.push_back({"palette", std::move(palette)});
        // A fax page of lines of "text".
        auto fax = Make(1728, 2339, ifBlackWhite, 200);
        fax->Fill(CWhiteRgb);
        for (int y = 100; y < 2239; ++y) {
            if ((y / 12) % 3 == 2)
                continue;
            for (int x = 100; x < 1628; ++x)
                if ((x * 7 + y / 12 * 13) % 23 < 9)
                    fax->SetPaletteIndex(x, y, 0);
        }
        list.push_back({"fax", std::move(fax)});
        // The image jobs benchmark's GIF: a smaller gradient in the GIF's 256 colours, drawn onto
        // a 24-bit page as a GIF job draws it.
        auto small = Make(200, 150, ifTrueColor);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                small->SetRGB(x, y, MakeRgb(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
        TBitmap bitmap;
        small->AssignTo(bitmap);
        TGIFImage gif;
        gif.Assign(bitmap);
        auto drawn = Make(200, 150, ifTrueColor);
        drawn->Fill(CWhiteRgb);
        gif.Draw(drawn->Canvas(), Rect(0, 0, 200, 150));
        list.push_back({"gif", std::move(drawn)});
        return list;
    }();
    return pictures;
}

void BM_FlateCoded(benchmark::State& state) {
    const TPicture& picture = Pictures()[std::size_t(state.range(0))];
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = FlateCodedImage(*picture.Image).Data.size();
    state.SetLabel(picture.Name);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FlateCoded)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The picture as libpng writes it with its defaults.
std::string LibpngFile(const TDibGraphic& image) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToString, nullptr);
    const int bits = GetBitDepth(image.ImageFormat());
    const bool grey = image.ImageFormat() == ifGray256 || image.ImageFormat() == ifBlackWhite;
    const int type = bits == 24 ? PNG_COLOR_TYPE_RGB : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, png_uint_32(image.Width()), png_uint_32(image.Height()), bits == 24 ? 8 : bits,
                 type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        const TMaxLogPalette& palette = *StandardPalette(image.ImageFormat());
        for (int i = 0; i < palette.palNumEntries; ++i)
            colours.push_back({palette.palPalEntry[i].peRed, palette.palPalEntry[i].peGreen,
                               palette.palPalEntry[i].peBlue});
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    }
    png_write_info(png, info);
    if (bits == 24)
        png_set_bgr(png);
    for (int y = 0; y < image.Height(); ++y)
        png_write_row(png, image.GetScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_Libpng(benchmark::State& state) {
    const TPicture& picture = Pictures()[std::size_t(state.range(0))];
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = LibpngFile(*picture.Image).size();
    state.SetLabel(picture.Name);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Libpng)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// A picture file as its image job loads it.
std::unique_ptr<TDibGraphic> LoadPicture(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    TFileStream stream(path, fmOpenRead | fmShareDenyNone);
    std::unique_ptr<TDibGraphic> image;
    if (ext == ".gif") {
        TGIFImage gif;
        gif.LoadFromStream(stream);
        image = Make(gif.Width(), gif.Height(), ifTrueColor);
        image->Fill(CWhiteRgb);
        gif.Draw(image->Canvas(), Rect(0, 0, image->Width(), image->Height()));
        return image;
    }
    if (ext == ".png") {
        auto png = std::make_unique<TPngGraphic>();
        png->BackgroundColor = CWhiteRgb;
        png->UseOwnBackground = true;
        image = std::move(png);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        image = std::make_unique<TJpegGraphic>();
    } else if (ext == ".tif" || ext == ".tiff") {
        image = std::make_unique<TTiffGraphic>();
    } else {
        image = std::make_unique<TBitmapGraphic>();
    }
    image->LoadFromStream(stream);
    return image;
}

bool IsGrey(const TDibGraphic& image) {
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const TRgb c = image.GetRGB(x, y);
            if (RgbRed(c) != RgbGreen(c) || RgbGreen(c) != RgbBlue(c))
                return false;
        }
    return true;
}

// The picture's grey levels in an image of the format (8-bit grey or 24 bits).
std::unique_ptr<TDibGraphic> GreyCopy(const TDibGraphic& image, TImageFormat format) {
    auto copy = Make(image.Width(), image.Height(), format);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const std::uint8_t v = RgbRed(image.GetRGB(x, y));
            if (format == ifGray256)
                copy->SetPaletteIndex(x, y, v);
            else
                copy->SetRGB(x, y, MakeRgb(v, v, v));
        }
    return copy;
}

void CodeFile(benchmark::State& state, const std::string& path, int variant) {
    std::unique_ptr<TDibGraphic> image;
    try {
        image = LoadPicture(path);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const int sourceBits = GetBitDepth(image->ImageFormat());
    const bool grey = IsGrey(*image);
    if (variant != 0) {
        if (!grey) {
            state.SkipWithError("not a grey picture");
            return;
        }
        image = GreyCopy(*image, variant == 1 ? ifGray256 : ifTrueColor);
    }
    TCodedImage coded;
    for (auto _ : state)
        coded = FlateCodedImage(*image);
    state.counters["bytes"] = double(coded.Data.size());
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    state.counters["bits"] = coded.BitsPerComponent;
    state.counters["components"] = coded.Components;
    state.counters["grey"] = grey;
    state.counters["source_bits"] = sourceBits;
}

[[maybe_unused]] const bool FilesRegistered = [] {
    const char* list = std::getenv("KX_BENCH_PICTURES");
    std::string rest = list ? list : "";
    while (!rest.empty()) {
        const size_t end = rest.find(':');
        const std::string path = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        if (path.empty())
            continue;
        const std::string name = std::filesystem::path(path).filename().string();
        const char* kinds[] = {"BM_File/", "BM_Grey8/", "BM_Grey24/"};
        for (int variant = 0; variant < 3; ++variant)
            benchmark::RegisterBenchmark((kinds[variant] + name).c_str(), [path,
                                                                           variant](benchmark::State& state) {
                CodeFile(state, path, variant);
            })->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
