// The Qt application that bitmaps, fonts and drawing need, made once by the first input of a fuzz
// target, on the offscreen platform unless another is set; the engine's logging stays quiet.
#pragma once

#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstdlib>

namespace kx::fuzz {

inline void EnsureApplication(const char* name) {
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QLoggingCategory::setFilterRules("kx.*=false");
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    app = new QGuiApplication(argc, argv);
}

} // namespace kx::fuzz
