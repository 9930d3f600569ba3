// Entry point of every test program: headless Qt unless the caller asks for a display, and a
// home folder of its own, so that what a test writes into the user's settings (the default
// printer in lpoptions, the settings store under ~/.config) never reaches the real user
// or another test program running at the same time.
#include "platform/core/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Removes the private home folder when the program ends.
struct PrivateHome {
    std::string Path;
    PrivateHome() {
        char pattern[] = "/tmp/kx-test-home-XXXXXX";
        if (const char* made = mkdtemp(pattern)) {
            Path = made;
            setenv("HOME", Path.c_str(), 1);
            // As root the client keeps the user's default printer in the server root's lpoptions.
            setenv("CUPS_SERVERROOT", Path.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_CACHE_HOME");
            unsetenv("XDG_STATE_HOME");
        }
    }
    ~PrivateHome() {
        std::error_code ignored;
        if (!Path.empty())
            std::filesystem::remove_all(Path, ignored);
    }
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KX_ADDRESS_SANITIZER
// The leak check of the address sanitizer runtime here (g++ 12's) takes a thread-local block that
// happens to start 16 bytes into a page for one with an old C library's header in front, reads a
// size from before it and scans that range: the check ends in a crash instead of a report (a test
// printing metafiles met it). Not following __tls_get_addr avoids that; the blocks are still found
// through the thread's own data. ASAN_OPTIONS given to a run come after these defaults and win.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateHome home;
    testing::InitGoogleTest(&argc, argv);
    kx::TQtApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
