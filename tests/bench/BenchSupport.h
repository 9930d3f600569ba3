// What the benchmarks share: reading a file whole, a temporary folder of their own, the application
// object (headless), and a private world for the server whose one profile "Bench" collects from the
// world's "in" folder.
#pragma once

#include "platform/Application.h"
#include "server/SettingsLL.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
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
// normally.
inline int RunQuiet(const std::vector<std::string>& args) {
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
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new, empty folder under the temporary folder.
inline std::filesystem::path MakeTemp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-bench-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
}

// Makes the application object once for the whole program, without a display.
inline void StartApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static TQtApplication app(argc, argv);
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
        const uint8_t* bytes = nullptr;
        const int length = list.Serialize(bytes);
        std::ofstream(FRoot / "home" / "kestrelixpro.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes), length);
    }
    ~World() { std::filesystem::remove_all(FRoot); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::string Folder() const { return (FRoot / "in").string(); }

private:
    std::filesystem::path FRoot;
};

} // namespace kx::bench
