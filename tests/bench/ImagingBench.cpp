// Imaging hot paths against ImageMagick's convert on the same input: resizing and any-angle
// rotation of an A4 fax page at 200 dpi (1728 x 2339, black and white) and of a 12-megapixel
// photo (4000 x 3000), and dithering the photo to 256 colours.
//
// Build and run:
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_ImagingBench && build-bench/tests/kx_bench_ImagingBench
// The Magick_* cases run convert on the inputs written as PNM files; Magick_Read only reads the
// input, so that the time of the operation itself is the difference.
#include "imaging/FormatConversion.h"
#include "imaging/TransformsGeometry.h"
#include "imaging/TransformsResize.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process's environment, passed unchanged to each convert child so that it runs with the same
// variables as the benchmark.
extern char** environ;

using namespace kx;

namespace {

// Built once on first use and kept in a function-local static, so every fax case shares one page
// and only the first call pays for drawing it; the cases take the reference before their loop for
// that reason.
const TDibGraphic& FaxPage() {
    static const std::unique_ptr<TDibGraphic> page = [] {
        auto g = std::make_unique<TDibGraphic>();
        g->NewImage(1728, 2339, ifBlackWhite, nullptr, 204, 196);
        g->Fill(CWhiteRgb);
        // Lines of "text": short black runs in bands.
        for (int y = 100; y < 2239; ++y) {
            // Rows run in periods of 36: rows 24 to 35 of each period stay white, so black appears
            // in 24-row bands with gaps between them; for example y = 124 gives 10 % 3 = 1 and is
            // drawn, while y = 132 gives 11 % 3 = 2 and is skipped.
            if ((y / 12) % 3 == 2)
                continue;
            // Bits are set straight in the scan line, and 0 is black here, as WritePnm's inversion
            // shows; the (x / 40) % 6 test leaves every sixth 40-pixel column white.
            std::uint8_t* row = g->GetScanLine(y);
            for (int x = 100; x < 1628; ++x)
                if (((x * 7 + y * 3) / 5) % 9 < 3 && (x / 40) % 6 != 5)
                    SetPixelBc1(row, x, 0);
        }
        return g;
    }();
    return *page;
}

// A 4000 x 3000 true-colour picture of smooth sine and cosine shading plus fine noise, built once
// and shared in the same way as FaxPage; at three bytes a pixel it holds 36,000,000 bytes.
const TDibGraphic& Photo() {
    static const std::unique_ptr<TDibGraphic> photo = [] {
        auto g = std::make_unique<TDibGraphic>();
        g->NewImage(4000, 3000, ifTrueColor, nullptr, 300, 300);
        unsigned noise = 12345;
        for (int y = 0; y < 3000; ++y) {
            std::uint8_t* row = g->GetScanLine(y);
            for (int x = 0; x < 4000; ++x) {
                noise = noise * 1103515245u + 12345u;
                // Bits 16 to 19 of the generator's state give 0..15, shifted here to a noise of
                // -8..7 added to all three channels alike.
                const int n = int((noise >> 16) & 15) - 8;
                const double u = x / 4000.0, v = y / 3000.0;
                const int r = int(120 + 100 * std::sin(7 * u + 2 * v)) + n;
                const int gg = int(110 + 90 * std::cos(5 * v - 3 * u * u)) + n;
                const int b = int(128 + 110 * std::sin(11 * u * v)) + n;
                // std::clamp keeps each channel within 0..255 before the narrowing cast.
                SetPixelBc24(row, x,
                             MakeRgb(std::uint8_t(std::clamp(r, 0, 255)),
                                     std::uint8_t(std::clamp(gg, 0, 255)),
                                     std::uint8_t(std::clamp(b, 0, 255))));
            }
        }
        return g;
    }();
    return *photo;
}

// Writes binary PBM (P4) for a black-and-white page and binary PPM (P6) for anything else, reading
// three bytes a pixel; if the file cannot be opened it returns without writing.
void WritePnm(const TDibGraphic& g, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    const int w = g.Width(), h = g.Height();
    if (g.ImageFormat() == ifBlackWhite) {
        std::fprintf(f, "P4\n%d %d\n", w, h);
        // PBM packs eight pixels a byte, rows padded to whole bytes: 1728 pixels give 216 bytes;
        // the scan line's leading bytes are copied in their stored bit order.
        std::vector<std::uint8_t> row(std::size_t((w + 7) / 8));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = g.GetScanLine(y);
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = std::uint8_t(~in[i]); // PBM: 1 is black
            std::fwrite(row.data(), 1, row.size(), f);
        }
    } else {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::vector<std::uint8_t> row(std::size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* in = g.GetScanLine(y);
            for (int x = 0; x < w; ++x) {
                // The scan line holds blue, green, red; PPM wants red first, so bytes 0 and 2 of
                // each pixel trade places.
                row[std::size_t(x) * 3] = in[x * 3 + 2];
                row[std::size_t(x) * 3 + 1] = in[x * 3 + 1];
                row[std::size_t(x) * 3 + 2] = in[x * 3];
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
    }
    std::fclose(f);
}

// Writes both inputs into one folder under the temporary directory on the first call only; later
// calls just return its path. The folder stays after the run.
const std::string& InputFolder() {
    static const std::string folder = [] {
        const std::string dir = (std::filesystem::temp_directory_path() / "kx-imaging-bench").string();
        std::filesystem::create_directories(dir);
        WritePnm(FaxPage(), dir + "/fax.pbm");
        WritePnm(Photo(), dir + "/photo.ppm");
        return dir;
    }();
    return folder;
}

// args is taken by value because argv points into its strings' buffers, which must stay unchanged
// for the whole loop. Each iteration spawns one convert and waits for it, so the time includes
// process start, reading the input, the operation and exit.
void RunConvert(benchmark::State& state, std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "convert", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("convert cannot be started");
            return;
        }
        int status = 0;
        // Blocks until this child ends; only a normal exit with code 0 counts as success, and
        // anything else stops the case with an error.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
}

// ---- ours ----

void Kx_FaxResizeTo300Dpi_Device(benchmark::State& state) {
    // No interpolation: the 1728 x 2339 page becomes 2540 x 3508, about 1.47 times wider and 1.5
    // times taller, set against convert's -sample to the same size.
    TResizeTransform t;
    t.Width = 2540;
    t.Height = 3508;
    const TDibGraphic& source = FaxPage(); // made before the clock runs
    for (auto _ : state) {
        // The destination is made inside the loop, so its allocation and release are part of every
        // timed iteration.
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}
void Kx_FaxResizeTo300Dpi_Triangle(benchmark::State& state) {
    TResizeTransform t;
    t.Width = 2540;
    t.Height = 3508;
    // Interpolating with ChangeFormat set gives a 256-level grey page instead of black and white,
    // set against convert's Triangle filter.
    t.Interpolate = true;
    t.ChangeFormat = true;
    t.ImageFormat = ifGray256;
    const TDibGraphic& source = FaxPage(); // made before the clock runs
    for (auto _ : state) {
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}
void Kx_FaxRotate1_7(benchmark::State& state) {
    TRotateTransform t;
    // The same angle convert receives as -rotate 1.7, which ImageMagick reads in degrees.
    t.Angle = 1.7;
    const TDibGraphic& source = FaxPage(); // made before the clock runs
    for (auto _ : state) {
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}
void Kx_PhotoResizeHalf_Triangle(benchmark::State& state) {
    TResizeTransform t;
    t.Width = 2000;
    t.Height = 1500;
    t.Interpolate = true;
    const TDibGraphic& source = Photo(); // made before the clock runs
    for (auto _ : state) {
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}
void Kx_PhotoResizeHalf_Lanczos3(benchmark::State& state) {
    TResizeTransform t;
    t.Width = 2000;
    t.Height = 1500;
    t.Interpolate = true;
    // Set against convert's Lanczos filter at the same target size.
    t.Filter = ifLanczos3;
    const TDibGraphic& source = Photo(); // made before the clock runs
    for (auto _ : state) {
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}
void Kx_PhotoRotate1_7(benchmark::State& state) {
    TRotateTransform t;
    t.Angle = 1.7;
    const TDibGraphic& source = Photo(); // made before the clock runs
    for (auto _ : state) {
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}
void Kx_PhotoDitherTo256(benchmark::State& state) {
    TImageFormatTransform t;
    // Reduction to a 256-colour palette, set against convert's Floyd-Steinberg dithering to 256
    // colours.
    t.ImageFormat = ifColor256;
    const TDibGraphic& source = Photo(); // made before the clock runs
    for (auto _ : state) {
        TDibGraphic out;
        t.ApplyOnDest(source, out);
    }
}

// ---- ImageMagick ----

void Magick_ReadFax(benchmark::State& s) {
    // Output to null: discards the result, so this case times starting convert and reading the
    // input; subtracting it from the other fax cases leaves the operation itself.
    RunConvert(s, {InputFolder() + "/fax.pbm", "null:"});
}
void Magick_FaxResizeTo300Dpi_Sample(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/fax.pbm", "-sample", "2540x3508!", "null:"});
}
void Magick_FaxResizeTo300Dpi_Triangle(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/fax.pbm", "-filter", "Triangle", "-resize", "2540x3508!", "null:"});
}
void Magick_FaxRotate1_7(benchmark::State& s) {
    // The white background fills the corners that the rotation uncovers.
    RunConvert(s, {InputFolder() + "/fax.pbm", "-background", "white", "-rotate", "1.7", "null:"});
}
void Magick_ReadPhoto(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/photo.ppm", "null:"});
}
void Magick_PhotoResizeHalf_Triangle(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/photo.ppm", "-filter", "Triangle", "-resize", "2000x1500!", "null:"});
}
void Magick_PhotoResizeHalf_Lanczos(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/photo.ppm", "-filter", "Lanczos", "-resize", "2000x1500!", "null:"});
}
void Magick_PhotoRotate1_7(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/photo.ppm", "-background", "white", "-rotate", "1.7", "null:"});
}
void Magick_PhotoDitherTo256(benchmark::State& s) {
    RunConvert(s, {InputFolder() + "/photo.ppm", "-dither", "FloydSteinberg", "-colors", "256", "null:"});
}

} // namespace

BENCHMARK(Kx_FaxResizeTo300Dpi_Device)->Unit(benchmark::kMillisecond);
BENCHMARK(Kx_FaxResizeTo300Dpi_Triangle)->Unit(benchmark::kMillisecond);
BENCHMARK(Kx_FaxRotate1_7)->Unit(benchmark::kMillisecond);
BENCHMARK(Kx_PhotoResizeHalf_Triangle)->Unit(benchmark::kMillisecond);
BENCHMARK(Kx_PhotoResizeHalf_Lanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK(Kx_PhotoRotate1_7)->Unit(benchmark::kMillisecond);
BENCHMARK(Kx_PhotoDitherTo256)->Unit(benchmark::kMillisecond);
// Real time for the convert cases, because their work runs in a child process whose processor time
// this process's own CPU clock does not include.
BENCHMARK(Magick_ReadFax)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_FaxResizeTo300Dpi_Sample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_FaxResizeTo300Dpi_Triangle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_FaxRotate1_7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_ReadPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_PhotoResizeHalf_Triangle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_PhotoResizeHalf_Lanczos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_PhotoRotate1_7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Magick_PhotoDitherTo256)->Unit(benchmark::kMillisecond)->UseRealTime();
