// TGraphic, the common face of every picture kind (bitmaps, metafiles, the imaging library's
// formats), and TPicture, which holds one graphic and knows the picture file formats by
// their extension.
#pragma once

#include "platform/core/Exception.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace kx {

class TCanvas;
class TStream;

class TGraphic {
public:
    virtual ~TGraphic();
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual const char* ClassName() const = 0;
    // A new, empty graphic of the same class.
    virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual bool Empty() const = 0;
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value);

    // Draws the graphic stretched into a rectangle of the canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    // Takes a copy of another graphic; the base refuses with EConvertError.
    virtual void Assign(const TGraphic& source);

    std::function<void()> OnChange;

protected:
    TGraphic() = default;
    void Changed();

private:
    bool FTransparent = false;
};

class TBitmap;

// Makes a graphic of a registered class.
using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TFileFormat {
    std::string Extension; // lower case, without the dot
    std::string Description;
    std::type_index Class;
    TGraphicFactory Factory;
};

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The graphic held, or nullptr.
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Takes a copy of the graphic (nullptr empties the picture).
    void SetGraphic(const TGraphic* graphic);
    // Takes the graphic over.
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // The graphic as a bitmap; anything else is replaced by a new, empty bitmap first.
    TBitmap& Bitmap();
    int Width() const;
    int Height() const;
    void Assign(const TPicture& source) { SetGraphic(source.Graphic()); }

    // Loads a file with the graphic class registered for its extension; an unknown
    // extension raises EInvalidGraphic.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);

    // The list of picture file formats, in registration order (the first entry of an
    // extension wins). The bitmap class is registered for "bmp" from the start.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   std::type_index graphicClass, TGraphicFactory factory);
    template <class T>
    static void RegisterFileFormat(const std::string& extension, const std::string& description) {
        RegisterFileFormat(extension, description, typeid(T), [] { return std::make_unique<T>(); });
    }
    static void UnregisterGraphicClass(std::type_index graphicClass);
    static std::vector<TFileFormat> FileFormats();
    // The factory for an extension (with or without the dot), or an empty one.
    static TGraphicFactory FindGraphicClass(const std::string& extension);

    std::function<void()> OnChange;

private:
    void Changed();
    std::unique_ptr<TGraphic> FGraphic;
};

} // namespace kx
