/*
 * Keeps one process-wide list of (upper-case extension, class) pairs. RegisterDibGraphic fills the
 * list and the lookups read it. RegisterStandardDibGraphics puts in the standard formats at most
 * once, and each lookup calls it first, so a lookup always finds them already listed. Each
 * registration is also handed to TPicture, with a factory that makes the class's instance as a
 * TGraphic. Name lookups walk the list in registration order and take the first match, and the
 * stream guess tries each class's CanRead in that same order.
 */
#include "imaging/GraphicRegistry.h"

#include "imaging/DcxGraphic.h"
#include "imaging/JpegGraphic.h"
#include "imaging/PcxGraphic.h"
#include "imaging/PngGraphic.h"
#include "imaging/PpmGraphic.h"
#include "imaging/TgaGraphic.h"
#include "imaging/TiffGraphic.h"
#include "imaging/codecs/Sff.h"

#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"

#include <mutex>
#include <vector>

namespace kx {

namespace {

struct TEntry {
    std::string Extension; // upper case, without the dot
    TDibGraphicClass Class;
};

struct TRegistry {
    std::mutex Lock;
    std::vector<TEntry> Entries;
};

// The registry is built on first call, so using it does not depend on the order in which globals
// of other files are initialised.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Only one leading dot is dropped, so ".png" and "png" both give "png".
std::string WithoutDot(const std::string& extension) {
    return !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
}

} // namespace

void RegisterStandardDibGraphics() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The format classes of the library register here, in this order: PPM, PGM and PBM
        // (TPpmGraphic), TIF and TIFF (TTiffGraphic), PNG (TPngGraphic), JPG and JPEG
        // (TJpegGraphic), PCX and PCC (TPcxGraphic), DCX (TDcxGraphic), TGA, VST and AFI
        // (TTgaGraphic).
        RegisterDibGraphic<TPpmGraphic>("PPM", "Portable Pixelmap");
        RegisterDibGraphic<TPpmGraphic>("PGM", "Portable Greymap");
        RegisterDibGraphic<TPpmGraphic>("PBM", "Portable Bitmap");
        RegisterDibGraphic<TTiffGraphic>("TIF", "TIFF file");
        RegisterDibGraphic<TTiffGraphic>("TIFF", "TIFF file");
        RegisterDibGraphic<TPngGraphic>("PNG", "Portable Network Graphic");
        RegisterDibGraphic<TJpegGraphic>("JPG", "JPEG");
        RegisterDibGraphic<TJpegGraphic>("JPEG", "JPEG");
        RegisterDibGraphic<TPcxGraphic>("PCX", "ZSoft PC Paintbrush");
        RegisterDibGraphic<TPcxGraphic>("PCC", "ZSoft PC Paintbrush");
        RegisterDibGraphic<TDcxGraphic>("DCX", "DCX file");
        RegisterDibGraphic<TTgaGraphic>("TGA", "Truevision Targa");
        RegisterDibGraphic<TTgaGraphic>("VST", "Truevision Vista");
        RegisterDibGraphic<TTgaGraphic>("AFI", "Truevision Targa");
        // SFF fax pages are no TDibGraphic: they are known to TPicture only.
        TPicture::RegisterFileFormat<TSFFGraphic>("sff", "Structured Fax File");
    });
}

void RegisterDibGraphic(const std::string& extension, const std::string& description,
                        const TDibGraphicClass& graphicClass) {
    const std::string ext = WithoutDot(extension);
    // TPicture gets its own factory, which returns the base TGraphic. TPicture gets the extension
    // in the case it was given, while the list stores it upper-cased.
    TPicture::RegisterFileFormat(ext, description, graphicClass.Type, [create = graphicClass.Create] {
        return std::unique_ptr<TGraphic>(create());
    });
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    r.Entries.push_back({UpperCase(ext), graphicClass});
}

std::optional<TDibGraphicClass> FindDibGraphicClass(const std::string& fileName) {
    RegisterStandardDibGraphics();
    std::string ext = ExtractFileExt(fileName);
    // Example: "scan.Tif" gives ".Tif" and so "TIF"; a bare "png" has no extension and is looked
    // up as "PNG".
    ext = UpperCase(ext.empty() ? fileName : WithoutDot(ext));
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // The first match wins, so a repeated extension keeps the class it was first registered with.
    for (const TEntry& e : r.Entries)
        if (e.Extension == ext)
            return e.Class;
    return std::nullopt;
}

std::unique_ptr<TDibGraphic> NewDibGraphic(const std::string& fileName) {
    const std::optional<TDibGraphicClass> found = FindDibGraphicClass(fileName);
    if (!found)
        throw EImagingError("Graphic files of " + ExtractFileExt(fileName) +
                            " format are not supported or not registered");
    return found->Create();
}

std::optional<TDibGraphicClass> GuessDibGraphicClass(TStream& stream) {
    RegisterStandardDibGraphics();
    std::vector<TDibGraphicClass> classes;
    {
        TRegistry& r = Registry();
        std::lock_guard guard(r.Lock);
        // The classes are copied out under the lock and probed after it is released, so CanRead
        // runs without the lock held. A class registered under several extensions, such as
        // TPpmGraphic, is probed once for each of them.
        for (const TEntry& e : r.Entries)
            classes.push_back(e.Class);
    }
    const std::int64_t start = stream.Position();
    for (const TDibGraphicClass& c : classes) {
        // Each probe uses a fresh empty instance, and the position goes back to start after each
        // one, accepted or not, so every class reads the same bytes.
        const bool yes = c.Create()->CanRead(stream);
        stream.SetPosition(start);
        if (yes)
            return c;
    }
    return std::nullopt;
}

} // namespace kx
