// The Qt application that bitmaps, fonts, drawing and widgets need, made once by the first input
// of a fuzz target, on the offscreen platform unless another is set; the engine's logging stays
// quiet. It is a widgets application: parsers that build documents make widgets (an HTML form
// control makes its edit or button), which a plain GUI application cannot hold.
#pragma once

#include <QApplication>
#include <QLoggingCategory>
#include <cstdlib>

namespace kx::fuzz {

inline void EnsureApplication(const char* name) {
    static QApplication* app = nullptr;
    if (app)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QLoggingCategory::setFilterRules("kx.*=false");
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    app = new QApplication(argc, argv);
}

} // namespace kx::fuzz
