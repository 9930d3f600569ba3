// The graphic-class registry: file extensions mapped to TDibGraphic classes, so that an image
// object of the right class can be made from a file name (or found from a stream's first
// bytes). Every registration is announced to TPicture's list of picture file formats too.
#pragma once

#include "imaging/DibGraphic.h"

#include <optional>
#include <string>
#include <typeindex>

namespace kx {

// A class reference of the registry: the class and a way to make an empty instance.
struct TDibGraphicClass {
    std::type_index Type;
    TDibGraphicFactory Create;
    friend bool operator==(const TDibGraphicClass& a, const TDibGraphicClass& b) { return a.Type == b.Type; }
};

template <class T> TDibGraphicClass DibGraphicClassOf() {
    return {typeid(T), [] { return std::unique_ptr<TDibGraphic>(std::make_unique<T>()); }};
}

// Adds (upper-case extension, class) at the end of the registry and announces the format to
// TPicture. A repeated extension is added again; the first entry wins in lookups.
void RegisterDibGraphic(const std::string& extension, const std::string& description,
                        const TDibGraphicClass& graphicClass);
template <class T> void RegisterDibGraphic(const std::string& extension, const std::string& description) {
    RegisterDibGraphic(extension, description, DibGraphicClassOf<T>());
}

// The class for a file name's extension (a name without a dot is taken as the extension
// itself), without regard to case; none when no class is registered for it.
std::optional<TDibGraphicClass> FindDibGraphicClass(const std::string& fileName);

// A new image of the class for the file name; raises EImagingError "Graphic files of %s format
// are not supported or not registered" with the name's extension (dot included) otherwise.
std::unique_ptr<TDibGraphic> NewDibGraphic(const std::string& fileName);

// The first registered class whose CanRead accepts the stream, or none. The stream's position
// is left as it was.
std::optional<TDibGraphicClass> GuessDibGraphicClass(TStream& stream);

// Registers the library's format classes, once, in their fixed order. Every lookup does it
// first; the program calls it at start so that TPicture knows the formats from the beginning.
void RegisterStandardDibGraphics();

} // namespace kx
