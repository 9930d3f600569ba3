/*
 * Implements the graphic and picture containers and a process-wide registry that maps lower-case
 * file extensions to graphic factories. TPicture owns one graphic, copies assigned graphics
 * through NewInstance and Assign, and forwards the graphic's change callback to its own. To load a
 * file, a picture picks the factory by the file's extension, lets the new graphic read the file
 * through a stream, and only then installs it. TBitmap reads and writes its stream as BMP data.
 */
#include "platform/graphics/Graphic.h"

#include "platform/core/AllocationBudget.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Metafile.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>

namespace kx {

namespace {

// Strips one leading dot and lowers each byte, so ".BMP" and "bmp" both give "bmp".
std::string LowerExtension(const std::string& extension) {
    std::string e = extension;
    if (!e.empty() && e.front() == '.')
        e.erase(0, 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

// Only the part after the last dot counts: "scan.old.WMF" gives "wmf"; a name without a dot gives
// an empty string.
std::string ExtensionOf(const std::string& fileName) {
    return LowerExtension(QFileInfo(QString::fromStdString(fileName)).suffix().toStdString());
}

struct TFormatRegistry {
    std::mutex Lock;
    std::vector<TFileFormat> Formats;
    TFormatRegistry() {
        // The class library knows these formats from the start, as the picture dialogs expect.
        Formats.push_back({"bmp", "Bitmaps", typeid(TBitmap), [] { return std::make_unique<TBitmap>(); }});
        Formats.push_back(
            {"emf", "Enhanced Metafiles", typeid(TMetafile), [] { return std::make_unique<TMetafile>(); }});
        Formats.push_back(
            {"wmf", "Metafiles", typeid(TMetafile), [] { return std::make_unique<TMetafile>(); }});
    }
};

TFormatRegistry& Registry() {
    // The registry is built on first use, so the three built-in formats always come first in the
    // list.
    static TFormatRegistry registry;
    return registry;
}

} // namespace

TGraphic::~TGraphic() = default;

void TGraphic::Changed() {
    if (OnChange)
        OnChange();
}

void TGraphic::SetTransparent(bool value) {
    // Listeners are notified only on a real change, not when the same value is set again.
    if (value == FTransparent)
        return;
    FTransparent = value;
    Changed();
}

void TGraphic::Assign(const TGraphic& source) {
    // Subclasses that can copy a source override this; reaching the base always throws, naming
    // both classes.
    throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
    if (OnChange)
        OnChange();
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    // Assigning the graphic the picture already holds does nothing; any other graphic is
    // deep-copied, so the picture always owns its own instance.
    if (graphic == FGraphic.get())
        return;
    std::unique_ptr<TGraphic> copy;
    if (graphic != nullptr) {
        copy = graphic->NewInstance();
        copy->Assign(*graphic);
    }
    SetGraphic(std::move(copy));
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    FGraphic = std::move(graphic);
    // Changes to the graphic notify the picture's own listeners. Changed still runs when the new
    // graphic is null, since clearing is a change too.
    if (FGraphic)
        FGraphic->OnChange = [this] { Changed(); };
    Changed();
}

TBitmap& TPicture::Bitmap() {
    // A graphic of any other kind is replaced by an empty bitmap, and its content is discarded.
    if (dynamic_cast<TBitmap*>(FGraphic.get()) == nullptr)
        SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap&>(*FGraphic);
}

int TPicture::Width() const {
    return FGraphic ? FGraphic->Width() : 0;
}
int TPicture::Height() const {
    return FGraphic ? FGraphic->Height() : 0;
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = ExtensionOf(fileName);
    const TGraphicFactory factory = FindGraphicClass(ext);
    if (!factory)
        throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
    std::unique_ptr<TGraphic> graphic = factory();
    graphic->LoadFromFile(fileName);
    // The new graphic replaces the old one only after its load succeeded; a failing factory or
    // load throws and leaves the picture as it was.
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) {
    if (FGraphic)
        FGraphic->SaveToFile(fileName);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  std::type_index graphicClass, TGraphicFactory factory) {
    TFormatRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    r.Formats.push_back({LowerExtension(extension), description, graphicClass, std::move(factory)});
}

void TPicture::UnregisterGraphicClass(std::type_index graphicClass) {
    TFormatRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // Every entry of the class is removed; for example, unregistering TMetafile drops both emf and
    // wmf.
    std::erase_if(r.Formats, [&](const TFileFormat& f) { return f.Class == graphicClass; });
}

std::vector<TFileFormat> TPicture::FileFormats() {
    TFormatRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // Returns a copy, so callers can iterate it without holding the lock.
    return r.Formats;
}

TGraphicFactory TPicture::FindGraphicClass(const std::string& extension) {
    const std::string ext = LowerExtension(extension);
    TFormatRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // The first match wins, so a later registration for bmp, emf or wmf does not override the
    // built-in one.
    for (const TFileFormat& f : r.Formats)
        if (f.Extension == ext)
            return f.Factory;
    return {};
}

// ---- streams ----

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

// A bitmap reads the rest of the stream as a BMP file.
void TBitmap::LoadFromStream(TStream& stream) {
    // Only the bytes from the current position onward count, so a BMP that follows other data in
    // the stream still loads.
    const std::int64_t rest = stream.Size() - stream.Position();
    if (rest <= 0)
        throw EInvalidGraphic("Bitmap image is not valid");
    // The size is checked against the allocation budget before the read allocates a buffer of that
    // size.
    CheckAllocation("bitmap file", std::uint64_t(rest));
    LoadFromBmp(stream.ReadString(rest));
}

void TBitmap::SaveToStream(TStream& stream) {
    stream.WriteString(SaveToBmp());
}

} // namespace kx
