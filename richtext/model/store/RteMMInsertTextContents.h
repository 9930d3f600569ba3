// What a mail merge hands the application for one merge field, and what the application hands
// back. A merge field is an insert-point character whose ObjectNo names an entry of the engine's
// insert-point list (the field's name and command); its current contents are the characters after
// it marked afsAutomatic. The engine's OnMailMergeGetText event gets one of these objects per field:
// the handler reads the field's name, command and old contents and gives the new contents as text,
// as RTF or HTML, or as an object, with flags that steer the merge.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

class TComponent;
class TMemoryStream;
class TRteObjectBase;
class TRteRTFText;
class TRteRTFTextIo;
class TStream;

// The handler's instructions, in Flags.
enum : std::uint16_t {
    rtemmAbort = 0x0001,        // stop the merge; the rest of the paragraph keeps its old contents
    rtemmTrim = 0x0002,         // cut blanks, carriage returns and line feeds off both ends of text
    rtemmKeepParProps = 0x0004, // the field paragraph keeps its properties when RTF or HTML comes in
    rtemmGiveParProps = 0x0008, // the paragraphs of RTF or HTML contents take the field paragraph's
    rtemmRTF = 0x0010,          // the contents are RTF
    rtemmHTML = 0x0020,         // the contents are HTML
    rtemmDropBlanks = 0x0040,   // drop the blanks and tabs directly after the field
    rtemmObject = 0x0080,       // an object was given (set by SetObj)
    rtemmDeleteEmpty = 0x0100,  // delete the paragraph when the merge leaves it empty
    rtemmToFieldEnd = 0x0200,   // the contents run up to the field-end character, across paragraphs
    rtemmKeepOld = 0x0400,      // keep the old characters up to the next field, insert nothing
};

class TRteMMInsertTextContents {
public:
    TRteMMInsertTextContents();
    TRteMMInsertTextContents(const TRteMMInsertTextContents&) = delete;
    TRteMMInsertTextContents& operator=(const TRteMMInsertTextContents&) = delete;
    ~TRteMMInsertTextContents();

    // No flags, no object, no contents.
    void Clear();
    // An object as the contents: an embedded object goes into the text; any other
    // component gives its text. Nil gives nothing.
    void SetObj(TComponent* obj);
    // A text engine (an editor control's engine) gives what it saves, in its own save format.
    void SetObj(TRteRTFText* engine);
    void SetStringValue(const std::string& text);
    // The whole stream, from its start, as the contents.
    void LoadTextFromStream(TStream& stream);
    // The contents to insert (NUL-terminated UTF-8), nil when none was given.
    const char* Contents() const;

    // A copy of the insert point's attribute.
    TAttr GetAttr() const;
    // The old contents, a carriage return and line feed for each paragraph end.
    std::string GetOldText() const;
    // Whether all old characters share the first one's font, size, colours and styles.
    bool GetOldIsPlain() const;
    // The old contents written through WriterClass (the RTF writer when empty).
    std::string GetOldRTFText() const;

    std::string StringValue;
    TComponent* Obj = nullptr;
    TRteRTFText* ObjEngine = nullptr;
    std::unique_ptr<TMemoryStream> Buffer;
    TRteRTFTextIo* Text = nullptr; // the engine being merged
    std::string Command;
    std::string FieldName;
    // Where the field's contents begin: the position after the insert point.
    TParagraph* Par = nullptr;
    TLine* Line = nullptr;
    int Pos = 0;
    std::string WriterClass;
    TRteObjectBase* FieldObject = nullptr; // an object among the old contents
    std::uint16_t Flags = 0;
    std::uint16_t FieldNumber = 0;
    char32_t FieldChar = 0;

private:
    enum class TSource : std::uint8_t { None, String, Buffer };
    TSource FSource = TSource::None;
};

} // namespace kx
