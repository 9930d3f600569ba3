// The class registry of the readers and writers, their abstract operations, and the class names of the
// formats. The engine's own classes are registered by RteRegisterEngineClasses (model/reading).
#include "richtext/model/store/RteReaderRegistry.h"

#include "platform/core/StringList.h"

#include <map>
#include <mutex>

namespace kx {

// Holds the class names that RteLoadFormat and RteSaveFormat return, so assigning one of its
// fields changes which registered class a format resolves to.
TDefaultReaderWriter DefaultReaderWriter;

namespace {

// Marked [[noreturn]] so that the non-void base methods below can end in this call without a
// return statement. Each of them throws EAbstractError.
[[noreturn]] void Abstract() {
    throw EAbstractError("Abstract Error");
}

// Makes the registry case-insensitive, so "trtetextreader" and "TRteTextReader" are one key for
// both registration and lookup.
struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareTextIgnoreCase(a, b) < 0;
    }
};

// Because the map is a function-local static, it is built on first use and exists for any
// registration, whenever it runs. Entries are never erased here, and std::map nodes keep their
// addresses, so the pointers that RteGetClass returns stay valid.
std::map<std::string, TRteClassInfo, TNoCase>& Registry() {
    static std::map<std::string, TRteClassInfo, TNoCase> registry;
    return registry;
}

// Guards every registry access. The functions here take it themselves.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// The caller must hold RegistryLock. The first registration of a name wins; a later one under the
// same name, in any case, is ignored and its factory is dropped.
void RegisterLocked(const std::string& name, TRteClassFactory factory) {
    auto& registry = Registry();
    if (registry.count(name))
        return;
    registry.emplace(name, TRteClassInfo{name, std::move(factory)});
}

// A name that is not registered raises EClassNotFound through RteFindClass. The object is released
// only after the cast succeeds. When the created class is not a T, the unique_ptr destroys it on
// return and the result is nullptr.
template <class T> std::unique_ptr<T> CreateAs(const std::string& name) {
    TRteClass cls = RteFindClass(name);
    std::unique_ptr<TRtePersistent> object = cls->Create();
    if (auto* typed = dynamic_cast<T*>(object.get())) {
        object.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

} // namespace

// ---- abstract operations ----------------------------------------------------------------------------------

void TRteCustomTextReader::ParseEscapeCode(int) {
    Abstract();
}
bool TRteCustomTextReader::ParseChar(int) {
    Abstract();
}
void TRteCustomTextReader::PrintChar(int) {
    Abstract();
}
void TRteCustomTextReader::PrintAChar(char32_t) {
    Abstract();
}
void TRteCustomTextReader::Init(TStream&) {
    Abstract();
}
int TRteCustomTextReader::Parse(TStream&, TParagraph*&) {
    Abstract();
}
// The only base reader operation with a default: it returns nullptr instead of raising.
void* TRteCustomTextReader::GetPar(const char*) {
    return nullptr;
}

void TRteCustomTextWriter::IntToBuffer(char*&, int) {
    Abstract();
}
void TRteCustomTextWriter::HexToBuffer(char*&, std::uint8_t) {
    Abstract();
}
int TRteCustomTextWriter::WriteHexBuffer(const void*, int) {
    Abstract();
}
void TRteCustomTextWriter::Init() {
    Abstract();
}
int TRteCustomTextWriter::WriteHeader(TStream&) {
    Abstract();
}
int TRteCustomTextWriter::WriteText(TStream&) {
    Abstract();
}
int TRteCustomTextWriter::WriteFooter(TStream&) {
    Abstract();
}
std::string TRteCustomTextWriter::StrToRTFStr(const std::string&) {
    Abstract();
}

// ---- registry ---------------------------------------------------------------------------------------------

void RteRegisterClass(const std::string& name, TRteClassFactory factory) {
    // The lock is held only for the insert. Concurrent registrations of one name leave exactly one
    // entry.
    std::lock_guard<std::mutex> guard(RegistryLock());
    RegisterLocked(name, std::move(factory));
}

TRteClass RteGetClass(const std::string& name) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(name);
    // The pointer escapes the lock. This relies on nodes never being erased or moved.
    return it == Registry().end() ? nullptr : &it->second;
}

TRteClass RteFindClass(const std::string& name) {
    TRteClass cls = RteGetClass(name);
    if (!cls)
        throw EClassNotFound("Class " + name + " not found");
    return cls;
}

std::unique_ptr<TRteCustomTextReader> RteCreateReader(const std::string& name) {
    return CreateAs<TRteCustomTextReader>(name);
}

std::unique_ptr<TRteCustomTextWriter> RteCreateWriter(const std::string& name) {
    return CreateAs<TRteCustomTextWriter>(name);
}

// The class names follow DefaultReaderWriter's current values. For example, FormatRTF gives
// "TRteRTFReader" by default. AutomaticFormat and LastFormat both fall to "AUTO".
std::string RteLoadFormat(TRteLoadFormat format) {
    switch (format) {
    case FormatRTF:
        return DefaultReaderWriter.RTFReader;
    case FormatANSI:
        return DefaultReaderWriter.TextReader;
    case FormatHTML:
        return DefaultReaderWriter.HTMLReader;
    default:
        return "AUTO";
    }
}

// Takes the same enum as RteLoadFormat but returns the writer names, such as "TRteRTFWriter" for
// FormatRTF.
std::string RteSaveFormat(TRteLoadFormat format) {
    switch (format) {
    case FormatRTF:
        return DefaultReaderWriter.RTFWriter;
    case FormatANSI:
        return DefaultReaderWriter.TextWriter;
    case FormatHTML:
        return DefaultReaderWriter.HTMLWriter;
    default:
        return "AUTO";
    }
}

} // namespace kx
