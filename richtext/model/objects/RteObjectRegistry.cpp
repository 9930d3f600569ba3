/*
 * Makes the engine's object classes findable by file extension and by HTML tag through two
 * process-wide lists of "key=ClassName" entries, and builds objects from a class name, an
 * extension, a tag, a file or an object data stream. RteObjectsInit fills the lists and the class
 * registry once, and the two lookups and CreateTRteTOClass call it first, so start-up order does
 * not matter. Lookups scan from the newest entry back, so a later registration of a key shadows an
 * earlier one. Every maker goes through CreateTRteTOClass and then sizes, loads or names the new
 * object.
 */
#include "richtext/model/objects/RteObjectRegistry.h"

#include "richtext/model/objects/RteOControls.h"
#include "richtext/model/objects/RteOImage.h"
#include "richtext/model/objects/RteOPictures.h"
#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/RteRTFText.h"
#include "richtext/model/store/RteStrings.h"

#include "platform/core/Convert.h"
#include "platform/core/Files.h"
#include "platform/core/Stream.h"
#include "platform/core/StringList.h"

#include <mutex>

namespace kx {

TRteObject* GlobalRteObject = nullptr;
bool FRteIgnoreObjStreamNames = false;
const QMetaObject* RteOleObjectClass = nullptr;

namespace {

// A returned class name is cut to this many characters.
constexpr std::size_t MaxClassAnswer = 200;

// "BMP" and ".BMP" both become ".BMP", so an extension matches with or without its dot.
std::string WithDot(const std::string& ext) {
    return !ext.empty() && ext[0] == '.' ? ext : "." + ext;
}

// A case-insensitive prefix test; an entry shorter than the key never matches, so substr never
// reads past the entry's end.
bool SamePrefix(const std::string& entry, const std::string& key) {
    return entry.size() >= key.size() && CompareTextIgnoreCase(entry.substr(0, key.size()), key) == 0;
}

// The class for a file's extension when it names one class exactly; empty otherwise.
std::string ExactClassFor(const std::string& ext) {
    // A partial match keeps an "=" in its answer: ".BM" finds ".BMP=TRteOImage" and gets
    // "=TRteOImage", which is refused here, so only a whole registered extension yields a class.
    const std::string found = RteOFindClass(ext);
    return found.find('=') == std::string::npos ? found : std::string();
}

} // namespace

// Function-local statics are built on first use, so any start-up code that registers finds the
// list ready; both lists are shared by all callers.
TStringList& RteOClassList() {
    static TStringList list;
    return list;
}

TStringList& RteOClassListHTML() {
    static TStringList list;
    return list;
}

// std::call_once runs the body exactly once, even when threads call at the same moment. Entries
// added later, as by RteRegisterPictureClasses, lie nearer the list's end and are found first.
void RteObjectsInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The object classes known by name.
        RegisterClass<TRteObject>();
        RegisterClass<TRteObjectField>();
        RegisterClass<TRteTagField>();
        RegisterClass<TRteOHorzLine>();
        // The image and control units.
        RegisterClass<TRteOPaintBox>();
        RegisterClass<TRteOShape>();
        RegisterClass<TRteOImage>();
        RegisterClass<TRteOEdit>();
        RegisterClass<TRteOComboBox>();
        RegisterClass<TRteOCheckBox>();
        RegisterClass<TRteOMemo>();
        RteORegisterFileExt("TRteOImage", ".BMP");
        RteORegisterFileExt("TRteOImage", ".WMF");
        RteORegisterFileExt("TRteOImage", ".EMF");
        RteORegisterFileExt("TRteOMemo", ".TXT");
        // The picture formats; the GIF unit installs its HTML picture hook before the JPEG unit.
        RteRegisterPictureClasses();
    });
}

// Duplicates are kept; because RteOFindClass scans backwards, the newest entry for an extension
// wins.
void RteORegisterFileExt(const std::string& className, const std::string& ext) {
    RteOClassList().Add(ext + "=" + className);
}

void RteORegisterHTMLObject(const std::string& className, const std::string& tag) {
    RteOClassListHTML().Add(tag + "=" + className);
}

// Trace: "bmp" becomes ".bmp" and matches ".BMP=TRteOImage"; the entry is longer than the key plus
// one, so the answer starts at index 5: "TRteOImage". An entry no longer than the key plus one
// character gives empty text.
std::string RteOFindClass(const std::string& ext) {
    RteObjectsInit();
    const std::string key = WithDot(ext);
    const TStringList& list = RteOClassList();
    for (int i = list.Count() - 1; i >= 0; --i) {
        const std::string& entry = list.Strings(i);
        if (SamePrefix(entry, key))
            return entry.size() > key.size() + 1 ? entry.substr(key.size() + 1, MaxClassAnswer)
                                                 : std::string();
    }
    return {};
}

// Unlike RteOFindClass, this compares the whole part before the first "=", so "IMG" matches
// "img=..." but "im" does not.
std::string RteOFindClassHTML(const std::string& tag) {
    RteObjectsInit();
    const TStringList& list = RteOClassListHTML();
    for (int i = list.Count() - 1; i >= 0; --i) {
        const std::string& entry = list.Strings(i);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && CompareTextIgnoreCase(entry.substr(0, eq), tag) == 0)
            return entry.substr(eq + 1, MaxClassAnswer);
    }
    return {};
}

// The component stays in a unique_ptr until the cast succeeds, so a class that is no TRteObject is
// destroyed before EConvertError leaves; release then hands the same pointer to the returned
// unique_ptr alone.
std::unique_ptr<TRteObject> CreateTRteTOClass(TComponent* /*owner*/, const std::string& className) {
    RteObjectsInit();
    const TComponentClass cls = FindClass(className);
    std::unique_ptr<TComponent> made(cls->Create(nullptr));
    auto* obj = dynamic_cast<TRteObject*>(made.get());
    if (!obj)
        throw EConvertError(RteString(56521));
    made.release();
    return std::unique_ptr<TRteObject>(obj);
}

namespace {

// An empty class name gives null without touching the registry.
std::unique_ptr<TRteObject> SizedObject(const std::string& className) {
    if (className.empty())
        return nullptr;
    std::unique_ptr<TRteObject> obj = CreateTRteTOClass(nullptr, className);
    obj->SetWidthTW(obj->ContentsWidth());
    obj->SetHeightTW(obj->ContentsHeight());
    return obj;
}

} // namespace

std::unique_ptr<TRteObject> RteCreateObjectForExtension(TComponent*, const std::string& ext) {
    return SizedObject(ExactClassFor(ext));
}

std::unique_ptr<TRteObject> RteCreateObjectForHTMLTag(TComponent*, const std::string& tag) {
    return SizedObject(RteOFindClassHTML(tag));
}

// The object starts at size 0 with its size not fixed. With linkOnly it records only the file name
// and keeps size 0. Otherwise the file is loaded if it exists, and any dimension still 0
// afterwards, as for a missing file, takes the contents size. An extension of at most one
// character gives null.
std::unique_ptr<TRteObject> RteLoadObjectFromFile(TComponent* owner, const std::string& fileName,
                                                  bool linkOnly) {
    const std::string ext = ExtractFileExt(fileName);
    const std::string className = ext.size() > 1 ? ExactClassFor(ext) : std::string();
    if (className.empty())
        return nullptr;
    std::unique_ptr<TRteObject> obj = CreateTRteTOClass(owner, className);
    obj->SetColor(clWindow);
    obj->SetHeightTW(0);
    obj->SetWidthTW(0);
    obj->SizeFixed = false;
    if (linkOnly) {
        obj->SetStreamName(fileName);
    } else {
        if (FileExists(fileName))
            obj->LoadFromFile(fileName);
        if (obj->WidthTW == 0)
            obj->SetWidthTW(obj->ContentsWidth());
        if (obj->HeightTW == 0)
            obj->SetHeightTW(obj->ContentsHeight());
    }
    GlobalRteObject = obj.get();
    return obj;
}

// Bytes 0-1 hold a little-endian marker that must equal ObjectDataMarker, bytes 2-3 a
// little-endian name length from 1 to 99 (0x0C 0x00 gives 12), then the name. Any exception,
// including an unknown class, gives null, and the out parameters are set only after LoadData
// returns.
std::unique_ptr<TRteObject> ReadRteObject(TRteRTFText* text, TComponent* owner, TStream& stream, int& tag,
                                          std::string& name, int& width, int& height) {
    try {
        stream.SetPosition(0);
        std::uint8_t head[4] = {};
        if (stream.Read(head, 4) != 4)
            return nullptr;
        const int marker = head[0] | (head[1] << 8);
        const int n = head[2] | (head[3] << 8);
        if (marker != ObjectDataMarker || n >= 100 || n < 1)
            return nullptr;
        std::string className(std::size_t(n), '\0');
        if (stream.Read(className.data(), n) != n)
            return nullptr;
        // Cuts the name at its first NUL, so a zero-padded name works; a name that begins with NUL
        // becomes empty and is refused.
        className = className.c_str();
        if (className.empty())
            return nullptr;
        std::unique_ptr<TRteObject> obj = CreateTRteTOClass(owner, className);
        obj->RTFEngine = text;
        obj->LoadData(stream);
        tag = obj->ObjTag;
        name = obj->ObjName;
        width = obj->WidthTW;
        height = obj->HeightTW;
        return obj;
    } catch (...) {
        return nullptr;
    }
}

// The stream stands after the component data, and Load reads what follows; the out parameters keep
// the values read before Load.
std::unique_ptr<TRteObject> RteReadObjectData(TRteRTFText* text, const std::string& data, int& tag,
                                              std::string& name, int& width, int& height) {
    TStringStream stream(data);
    std::unique_ptr<TRteObject> obj = ReadRteObject(text, nullptr, stream, tag, name, width, height);
    if (!obj)
        return nullptr;
    try {
        obj->Load(&stream);
    } catch (...) {
        // the object keeps what was read: its properties, maybe not its picture
    }
    return obj;
}

std::unique_ptr<TRteObject> RteCreateFieldObject(const std::string& type, const std::string& mask,
                                                 const std::string& objectName) {
    std::unique_ptr<TRteObject> obj = CreateTRteTOClass(nullptr, "TRteObjectField");
    auto& field = static_cast<TRteObjectField&>(*obj);
    field.SetFieldName(type);
    field.SetFieldMask(mask);
    field.SetObjName(objectName);
    return obj;
}

// Trace: the text `"  a b" x` yields "a b": the quote and both spaces are skipped, and reading
// stops at the closing quote. Tabs are not skipped.
std::string RteGetString(const char* p) {
    if (!p)
        return {};
    if (*p == '"')
        ++p;
    while (*p == ' ')
        ++p;
    std::string s;
    while (*p && *p != '"')
        s += *p++;
    return s;
}

// Reading stops at the first non-digit: "12px" gives 12, while "-5" and " 7" give 0. The value is
// clamped at INT32_MAX.
int RteGetInt(const char* p) {
    if (!p)
        return 0;
    if (*p == '"')
        ++p;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<long long>(v * 10 + (*p - '0'), INT32_MAX);
    return int(v);
}

// Trace: path "C:\Docs\" and file "c:\docs\img\a.png" give "img\a.png"; with path "D:\" the same
// file gives "a.png".
std::string RtePathRelative(const std::string& path, const std::string& fileName) {
    if (path.empty())
        return fileName;
    if (fileName.size() >= path.size() && UpperCase(fileName.substr(0, path.size())) == UpperCase(path))
        return fileName.substr(path.size());
    const std::size_t slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace kx
