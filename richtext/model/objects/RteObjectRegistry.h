// Where the rich-text engine finds its object classes: by class name (the class registry of the
// platform), by file extension and by HTML tag; the routines that make objects from object data,
// file names and extensions; and three small text routines of the objects' HTML code.
//
// RteObjectsInit registers every object class, extension and picture hook once, in a fixed order;
// every lookup here calls it first, so no start-up order of static initialisers is relied on. The RTF
// reader's object hooks are filled with the engine's classes (RteRegisterEngineClasses, model/reading).
#pragma once

#include "richtext/model/objects/RteObject.h"

#include <memory>
#include <string>

namespace kx {

class TRteRTFText;
class TStream;
class TStringList;

// Registers the object classes, their extensions and the HTML picture hooks; later calls do nothing.
void RteObjectsInit();

// Extension + "=" + class name, in registration order; tag + "=" + class name.
TStringList& RteOClassList();
TStringList& RteOClassListHTML();
// The last object made by RteLoadObjectFromFile (not owned).
extern TRteObject* GlobalRteObject;
// When set, objects ignore their stream names everywhere: they carry their data themselves.
extern bool FRteIgnoreObjStreamNames;
// The class of OLE objects; nothing sets it here.
extern const QMetaObject* RteOleObjectClass;

void RteORegisterFileExt(const std::string& className, const std::string& ext);
void RteORegisterHTMLObject(const std::string& className, const std::string& tag);

// The class for an extension (with or without the dot), or empty text. The entries are tried from
// the last to the first; an extension that is a prefix of a registered one matches it, and the
// answer then begins with the rest of that extension and "=" (".JP" gives "G=TRteOJpgImage").
std::string RteOFindClass(const std::string& ext);
// The class registered for an HTML tag, or empty text.
std::string RteOFindClassHTML(const std::string& tag);

// A new object of a registered class, without owner (the owner argument is not used). An unknown
// name raises EClassNotFound "Class %s not found"; a class that is no object raises EConvertError.
std::unique_ptr<TRteObject> CreateTRteTOClass(TComponent* owner, const std::string& className);
// A new object for an extension or HTML tag, sized to its contents; nil when no class fits.
std::unique_ptr<TRteObject> RteCreateObjectForExtension(TComponent* owner, const std::string& ext);
std::unique_ptr<TRteObject> RteCreateObjectForHTMLTag(TComponent* owner, const std::string& tag);
// A new object for a file, by its extension: linked to the file (StreamName) or loaded from it.
// Nil when no class fits the extension.
std::unique_ptr<TRteObject> RteLoadObjectFromFile(TComponent* owner, const std::string& fileName,
                                                  bool linkOnly);

// Reads the class name and the component data of an object data stream into a new object of that
// class with the engine text: the object and its tag, name and size, or nil when it cannot be read.
std::unique_ptr<TRteObject> ReadRteObject(TRteRTFText* text, TComponent* owner, TStream& stream, int& tag,
                                          std::string& name, int& width, int& height);

// An object stored in RTF as object data (\zeroziv): read as ReadRteObject reads it, then loaded
// with its own data. Nil when the data cannot be read.
std::unique_ptr<TRteObject> RteReadObjectData(TRteRTFText* text, const std::string& data, int& tag,
                                              std::string& name, int& width, int& height);
// The field object for an RTF field of another type than the reader knows: its type as the field
// name, the mask, and the object name ("#" + type + "FIELD" from the reader).
std::unique_ptr<TRteObject> RteCreateFieldObject(const std::string& type, const std::string& mask,
                                                 const std::string& objectName);

// The value of an HTML tag parameter: one leading double quote is skipped, then blanks, then the
// characters up to a double quote or the end.
std::string RteGetString(const char* p);
// One leading double quote skipped, then the digits as a number; 0 without digits.
int RteGetInt(const char* p);
// fileName relative to path when it lies below it (compared without regard to case), else the bare
// file name; fileName itself for an empty path. Both "/" and "\" separate folders.
std::string RtePathRelative(const std::string& path, const std::string& fileName);

} // namespace kx
