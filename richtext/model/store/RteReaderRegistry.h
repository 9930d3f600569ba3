// The pluggable readers and writers of the rich-text engine. Every reader derives from
// TRteCustomTextReader and every writer from TRteCustomTextWriter; concrete classes are registered
// under their class names and the load and save layer creates them by name, so a format is a class
// name. The names of the engine's own classes stand in DefaultReaderWriter; RteRegisterEngineClasses
// (model/reading) registers them, and a store that loads or saves needs them registered first.
#pragma once

#include "richtext/model/store/RteTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kx {

class TRteRTFText;
class TStream;
class TTextHeader;

// The names of the engine's readers and writers.
struct TDefaultReaderWriter {
    std::string TextWriter = "TRteTextWriter";
    std::string RTFWriter = "TRteRTFWriter";
    std::string HTMLWriter = "TRteHTMLWriter";
    std::string TextReader = "TRteTextReader";
    std::string RTFReader = "TRteRTFReader";
    std::string HTMLReader = "TRteHTMLReader";
};
extern TDefaultReaderWriter DefaultReaderWriter;

enum TRteLoadFormat : std::uint8_t { AutomaticFormat, LastFormat, FormatRTF, FormatANSI, FormatHTML };

// How the HTML reader keeps the comments of a page.
enum TStoreHTMLComment : std::uint8_t { shcFootnote, shcHiddenFootnote, shcField, shcOFF };
// How pictures are to be written; handed from the editor control to the writers.
enum TRteWriteBitmapMode : std::uint8_t { wbmBMPFile, wbmWBitmap, wbmDIBBitmap };

// The root of the reader and writer classes: a class name and a virtual destructor.
class TRtePersistent {
public:
    TRtePersistent() = default;
    TRtePersistent(const TRtePersistent&) = delete;
    TRtePersistent& operator=(const TRtePersistent&) = delete;
    virtual ~TRtePersistent() = default;
    virtual std::string ClassName() const = 0;
};

// The state that every reader shares; the load layer fills part of it before parsing.
class TRteCustomTextReader : public TRtePersistent {
public:
    static constexpr int ReadBufferSize = 8192;

    TRteCustomTextReader() = default;
    std::string ClassName() const override { return "TRteCustomTextReader"; }

    // Hands a byte (or, in the RTF reader, a decoded character) on; the base class has no meaning for
    // any of them and raises EAbstractError.
    virtual void ParseEscapeCode(int ch);
    // true stops parsing.
    virtual bool ParseChar(int ch);
    virtual void PrintChar(int ch);
    virtual void PrintAChar(char32_t ch);
    virtual void Init(TStream& stream);
    // Reads the stream into the store; firstPar receives the first paragraph filled.
    virtual int Parse(TStream& stream, TParagraph*& firstPar);
    virtual void* GetPar(const char* name);

    // The target text engine.
    TRteRTFText* FMemo() const { return FMemoEngine; }
    void SetMemo(TRteRTFText* engine) { FMemoEngine = engine; }

    // Paragraph properties in force while reading; the first paragraph made is initialised from it.
    TParagraph ParTemplate;
    bool Preformatted = false; // HTML reader
    bool Verbatim = false;     // HTML reader
    // true when the reader inserts into existing text (and, for an empty text, while pasting).
    bool InsertMode = false;
    int DefaultFont = 0; // font index and size of the text's current attribute
    int DefaultSize = 0;
    TStream* Stream = nullptr;
    TLine* CurLine = nullptr;
    int LineCount = 0; // characters in the current line
    int ParCount = 0;  // characters in the current paragraph
    // 0, 3 after a failed paragraph allocation or parse, 5 after a failed line allocation or an
    // aborted RTF parse; the load layer reports it as the load result.
    std::uint8_t ErrorCode = 0;
    std::array<std::uint8_t, ReadBufferSize> ReadBuffer{};
    int BufferSize = 0;
    int BufferPos = 0;
    std::int64_t BufferStart = 0;
    TAttr CurAttr;
    TTextHeader* Header = nullptr;
    TParagraph* CurPar = nullptr;
    int ParCounter = 0;
    std::uint8_t EscapeChar = 92;
    bool AutomaticText = false;
    bool FieldContent = false; // set by the mail-merge layer while a field's contents are read
    bool DropMode = false;     // set by the load layer while dropped text is inserted
    TStoreHTMLComment HTMLStoreComment = shcFootnote;
    std::string HTMLFilePath;

private:
    TRteRTFText* FMemoEngine = nullptr;
};

// The state that every writer shares; the load and save layer fills the range and the options
// before Init.
class TRteCustomTextWriter : public TRtePersistent {
public:
    std::string ClassName() const override { return "TRteCustomTextWriter"; }

    // All abstract here: they raise EAbstractError.
    virtual void IntToBuffer(char*& p, int value);
    virtual void HexToBuffer(char*& p, std::uint8_t value);
    virtual int WriteHexBuffer(const void* buffer, int length);
    virtual void Init();
    virtual int WriteHeader(TStream& stream);
    virtual int WriteText(TStream& stream);
    virtual int WriteFooter(TStream& stream);
    virtual std::string StrToRTFStr(const std::string& text);

    // The document written from.
    TRteRTFText* FMemo() const { return FMemoEngine; }
    void SetMemo(TRteRTFText* engine) { FMemoEngine = engine; }

    // The output of the current write; the write steps store their argument here.
    TStream* Stream = nullptr;
    // The stretch to write: nil StartPar means nothing, nil StartLine the whole first paragraph,
    // nil EndPar up to the end of the text; EndPos is exclusive.
    TParagraph* StartPar = nullptr;
    TLine* StartLine = nullptr;
    int StartPos = 0;
    TParagraph* EndPar = nullptr;
    TLine* EndLine = nullptr;
    int EndPos = 0;

    bool HideInsertpoints = false; // insert-point characters are not written
    bool HideAutomatic = false;    // automatic field text is not written
    bool TextIsEmpty = false;      // the document holds no text
    bool NoNullChar = false;       // the plain-text footer writes no NUL byte
    TRteWriteBitmapMode WriteBitmapMode = wbmBMPFile;
    // The most used font index and size, computed before writing when CalcDefaults is set.
    int DefaultFont = 0;
    int DefaultSize = 0;
    bool CalcDefaults = false;
    // Set only while the editor copies to the clipboard: leave out the protection mark, and (for a
    // selection inside one table cell) write no borders.
    bool DontCopyProtected = false;
    bool CellSelection = false;
    // Set while the text is saved for the clipboard: the RTF writer leaves out the mark that the
    // text carries its line breaks (they are the copying document's, not the receiver's).
    bool ForClipboard = false;
    std::string HTMLFilePath; // folder for files that objects create while writing HTML

private:
    TRteRTFText* FMemoEngine = nullptr;
};

// ---- the class registry ---------------------------------------------------------------------------------

using TRteClassFactory = std::function<std::unique_ptr<TRtePersistent>()>;

struct TRteClassInfo {
    std::string ClassName;
    TRteClassFactory Create;
};
using TRteClass = const TRteClassInfo*;

// Registers a class only when no class of that name (ignoring case) is registered yet.
void RteRegisterClass(const std::string& name, TRteClassFactory factory);
template <class T> void RteRegisterClass() {
    RteRegisterClass(T().ClassName(), [] { return std::unique_ptr<TRtePersistent>(new T()); });
}
// RteRegisterClass of each class in order.
template <class... T> void RteRegisterClasses() {
    (RteRegisterClass<T>(), ...);
}
// Lookups ignore case: RteFindClass raises EClassNotFound "Class %s not found", RteGetClass gives nil.
TRteClass RteFindClass(const std::string& name);
TRteClass RteGetClass(const std::string& name);
// Creates a registered reader by name; raises as RteFindClass and gives nil when the class is no reader.
std::unique_ptr<TRteCustomTextReader> RteCreateReader(const std::string& name);
std::unique_ptr<TRteCustomTextWriter> RteCreateWriter(const std::string& name);

// The class names of a format: the readers' for RteLoadFormat, the writers' for RteSaveFormat; "AUTO"
// for AutomaticFormat and LastFormat.
std::string RteLoadFormat(TRteLoadFormat format);
std::string RteSaveFormat(TRteLoadFormat format);

} // namespace kx
