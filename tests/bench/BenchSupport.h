// What the benchmarks share: reading a file whole, a temporary folder of their own, the application
// object (headless), the private print scheduler, a one-page PDF file, and a private world for the
// server whose one profile "Bench" collects from the world's "in" folder.
#pragma once

#include "imaging/TiffGraphic.h"
#include "platform/core/Application.h"
#include "platform/core/Stream.h"
#include "server/SettingsLL.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cups/cups.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kx::bench {

// The file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program with its arguments, its output thrown away; its exit status, -1 when it did not end
// normally. With cpuSeconds, the processor time it took (user and system) goes there.
inline int RunQuiet(const std::vector<std::string>& args, double* cpuSeconds = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (cpuSeconds != nullptr)
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Processor seconds (user and system) of this process, all its threads (RUSAGE_SELF), or of its
// children that have ended and been waited for (RUSAGE_CHILDREN), so far.
inline double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The median of the values; 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A new, empty folder under the temporary folder.
inline std::filesystem::path MakeTemp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-bench-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
}

// The bytes a memory stream holds.
inline std::string Bytes(TMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.GetSize()));
}

// The folder of the project's scripts, found from this source file's path (relative to the
// build folder when the compiler was given a relative path).
inline std::filesystem::path ScriptsDir() {
    std::filesystem::path source(__FILE__);
    if (source.is_relative())
        source = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    return (source.parent_path() / "../../scripts").lexically_normal();
}

// The private print scheduler of the project's script, started on first use and stopped when the
// program ends; libcups (and the programs the benchmark starts) use it.
inline void UsePrivateScheduler() {
    class Scheduler {
    public:
        Scheduler() : FDir(MakeTemp()) {
            const std::string start = "'" + (ScriptsDir() / "cups-scheduler.sh").string() + "' start '" +
                                      FDir.string() + "' >/dev/null";
            if (std::system(start.c_str()) != 0)
                throw std::runtime_error("the private scheduler did not start");
            const std::string socket = (FDir / "cups.sock").string();
            setenv("CUPS_SERVER", socket.c_str(), 1);
            cupsSetServer(socket.c_str());
        }
        ~Scheduler() {
            const std::string stop =
                "'" + (ScriptsDir() / "cups-scheduler.sh").string() + "' stop '" + FDir.string() + "'";
            (void)std::system(stop.c_str());
            std::filesystem::remove_all(FDir);
        }

    private:
        std::filesystem::path FDir;
    };
    static Scheduler scheduler;
}

// Makes the application object once for the whole program, without a display.
inline void StartApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static TQtApplication app(argc, argv);
}

// An A4 PDF file of one page holding a line of text (needs the application object).
inline std::string OnePagePdf() {
    const std::filesystem::path dir = MakeTemp();
    {
        QPdfWriter writer(QString::fromStdString((dir / "page.pdf").string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(500, 500, "a page");
    }
    std::string bytes = ReadAll(dir / "page.pdf");
    std::filesystem::remove_all(dir);
    return bytes;
}

// A fax page at 204 x 98 dpi with lines of "text", to be written in Group 4.
inline void DrawFaxPage(TTiffGraphic& fax) {
    fax.NewImage(1728, 1100, ifBlackWhite, nullptr, 204, 98);
    fax.Fill(CWhiteRgb);
    for (int y = 60; y < 1040; y += 24)
        for (int x = 100; x < 1600; x += 3)
            if ((x / 40) % 3 != 0)
                for (int dy = 0; dy < 8; ++dy)
                    fax.SetPaletteIndex(x, y + dy, 0);
    fax.SetCompression(tcGroup4);
}

// The image types' patterns, and fax pages printed at the fax width and resolution.
inline void ImagePatternsAndFax(SettingsLLEntry& p) {
    p.SetField(sfTifPattern, "*.tif");
    p.SetField(sfPngPattern, "*.png");
    p.SetField(sfJpgPattern, "*.jpg");
    p.SetField(sfGifPattern, "*.gif");
    p.SetField(sfTifSkipPages, "none");
    p.SetField(sfTifFixFaxResolution, "1");
    p.SetField(sfTifScaleToFax, "1");
    p.SetField(sfFaxWidth, "1728");
    p.SetField(sfFaxXResolution, "204");
    p.SetField(sfFaxYResolution, "196");
}

// Writes a profile list as the server's profile file.
inline void WriteProfileFile(const std::filesystem::path& path, SettingsLL& list) {
    const uint8_t* bytes = nullptr;
    const int length = list.Serialize(bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), length);
}

// Program folder and per-user settings in a temporary folder, and the profile file holding the
// profile "Bench" on Folder(), with the fields that setUp gives it. Removed with the object.
class World {
public:
    explicit World(const std::function<void(SettingsLLEntry&)>& setUp) : FRoot(MakeTemp()) {
        std::filesystem::create_directories(FRoot / "home");
        std::filesystem::create_directories(FRoot / "config");
        setenv("KESTRELIX_HOME", (FRoot / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
        SettingsLL list;
        auto* profile = new SettingsLLEntry;
        list.Append(profile); // the list owns its profiles
        profile->SetField(sfName, "Bench");
        profile->SetField(sfFolder, Folder().c_str());
        setUp(*profile);
        WriteProfileFile(FRoot / "home" / "kestrelixpro.dat", list);
    }
    ~World() { std::filesystem::remove_all(FRoot); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::string Folder() const { return (FRoot / "in").string(); }

private:
    std::filesystem::path FRoot;
};

} // namespace kx::bench
