// The GIF unit against giflib and gifsicle on a 4000 x 3000 picture of 256 colours: decoding,
// encoding (LZW and run-length), and the size of an optimised animation against gifsicle -O2.
//
// Build and run:
//   cmake -S . -B build-bench -G Ninja -DKX_BUILD_BENCHMARKS=ON -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
//   ninja -C build-bench kx_bench_GifBench && build-bench/tests/kx_bench_GifBench
// The peers run as programs on the same files: giflib's gif2rgb decodes to RGB, gifsicle
// re-encodes (decode and LZW encode; --interlace forces the new encoding), "gifsicle --info" only reads the
// file, so the difference is its encoding time.
#include "BenchSupport.h"
#include "imaging/codecs/GifImage.h"
#include "imaging/codecs/GifPainter.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace kx;
using kx::bench::ReadAll;

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / "kx-gif-bench";
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

// A 4000 x 3000 picture with gradients and hard edges in 256 colours, as one frame.
TGIFImage& Picture() {
    static const std::unique_ptr<TGIFImage> image = [] {
        auto gif = std::make_unique<TGIFImage>();
        auto frame = std::make_unique<TGIFSubImage>(gif.get());
        frame->DoSetBounds(0, 0, 4000, 3000);
        for (int i = 0; i < 256; ++i)
            frame->ColorMap().Add(RGB(i, (i * 7) & 255, 255 - i));
        for (int y = 0; y < 3000; ++y) {
            std::uint8_t* row = frame->Scanline(y);
            for (int x = 0; x < 4000; ++x)
                row[x] = std::uint8_t(((x / 16 + y / 12) + ((x / 200) % 2) * 97 + ((x * y) >> 14)) & 255);
        }
        gif->Add(std::move(frame));
        return gif;
    }();
    return *image;
}

const std::string& PictureFile() {
    static const std::string path = [] {
        const std::string file = Folder() + "/picture.gif";
        TFileStream stream(file, fmCreate);
        Picture().SaveToStream(stream);
        return file;
    }();
    return path;
}

int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Ours_Decode(benchmark::State& state) {
    const std::string bytes = ReadAll(PictureFile());
    for (auto _ : state) {
        TStringStream stream(bytes);
        TGIFImage image;
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Images()[0]->Data());
    }
}

void Ours_Encode(benchmark::State& state) {
    Picture().SetCompression(state.range(0) == 0 ? gcLZW : gcRLE);
    std::size_t size = 0;
    for (auto _ : state) {
        TStringStream stream;
        Picture().SaveToStream(stream);
        size = std::size_t(stream.Size());
    }
    state.counters["bytes"] = double(size);
    Picture().SetCompression(gcLZW);
}

void Giflib_Decode(benchmark::State& state) {
    const std::string out = Folder() + "/picture.rgb";
    for (auto _ : state)
        if (Run({"gif2rgb", "-1", "-o", out, PictureFile()}) != 0)
            state.SkipWithError("gif2rgb failed");
}

void Gifsicle_Read(benchmark::State& state) {
    for (auto _ : state)
        if (Run({"gifsicle", "--info", "-o", "/dev/null", PictureFile()}) != 0)
            state.SkipWithError("gifsicle failed");
}

void Gifsicle_DecodeEncode(benchmark::State& state) {
    const std::string out = Folder() + "/gifsicle.gif";
    for (auto _ : state)
        if (Run({"gifsicle", "--interlace", "-o", out, PictureFile()}) != 0)
            state.SkipWithError("gifsicle failed");
    state.counters["bytes"] = double(std::filesystem::file_size(out));
}

void Ours_DecodeEncode(benchmark::State& state) {
    const std::string bytes = ReadAll(PictureFile());
    for (auto _ : state) {
        TStringStream in(bytes);
        TGIFImage image;
        image.LoadFromStream(in);
        TStringStream out;
        image.SaveToStream(out);
    }
}

// An animation of moving shapes over a still background, as ImageMagick writes it (full frames),
// optimised by us and by gifsicle -O2: the counters are the file sizes.
void OptimizedSize(benchmark::State& state) {
    const std::string animation = Folder() + "/animation.gif";
    std::vector<std::string> args = {"convert", "-delay", "5"};
    for (int i = 0; i < 12; ++i) {
        args.insert(args.end(),
                    {"(", "-size", "240x160", "gradient:navy-orange", "-fill", "yellow", "-draw",
                     "circle " + std::to_string(20 + i * 16) + ",80 " + std::to_string(34 + i * 16) + ",80",
                     "-fill", "white", "-draw",
                     "rectangle 100," + std::to_string(10 + i * 5) + " 130," + std::to_string(30 + i * 5),
                     ")"});
    }
    args.insert(args.end(), {"+dither", "-colors", "128", "-loop", "0", animation});
    if (Run(args) != 0) {
        state.SkipWithError("convert failed");
        return;
    }
    const std::string gifsicleOut = Folder() + "/gifsicle-O2.gif";
    if (Run({"gifsicle", "-O2", "-o", gifsicleOut, animation}) != 0) {
        state.SkipWithError("gifsicle failed");
        return;
    }
    std::size_t ours = 0;
    for (auto _ : state) {
        TStringStream in(ReadAll(animation));
        TGIFImage image;
        image.LoadFromStream(in);
        image.Optimize(ooCrop | ooMerge | ooCleanup | ooColorMap, rmNone, dmNearest, 8);
        image.OptimizeColorMap();
        TStringStream out;
        image.SaveToStream(out);
        ours = std::size_t(out.Size());
    }
    state.counters["input"] = double(std::filesystem::file_size(animation));
    state.counters["ours"] = double(ours);
    state.counters["gifsicle_O2"] = double(std::filesystem::file_size(gifsicleOut));
}

} // namespace

BENCHMARK(Ours_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Giflib_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Gifsicle_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_DecodeEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(Gifsicle_DecodeEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OptimizedSize)->Unit(benchmark::kMillisecond)->Iterations(1);
