// The walk that every writer of the rich-text engine shares, and the plain-text writer built on it
// (the format "ANSI"). The walk goes over a stretch of the document store paragraph by paragraph,
// line by line and, within a line, run by run of characters with equal attributes, and calls one
// virtual write step per event; the RTF and HTML writers replace the steps, the walk stays.
//
// The store keeps one code point per character; the plain-text steps write them as UTF-8, with
// CR LF (or a tab between the cells of a table row) between paragraphs. Output is collected in a
// buffer and handed to the stream in large pieces; a stream that takes fewer bytes than given
// makes the step that flushed report 5, and from then on every step reports 5.
#pragma once

#include "richtext/model/store/RteReaderRegistry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TRteObjectBase;
struct TTextObj;

class TRteTextWriter : public TRteCustomTextWriter {
public:
    TRteTextWriter() = default;
    std::string ClassName() const override { return "TRteTextWriter"; }

    // ---- shared operations ---------------------------------------------------------------------------
    // The decimal digits of value (0 to 999,999), advancing p.
    void IntToBuffer(char*& p, int value) override;
    // Two lower-case hexadecimal digits of a byte, advancing p.
    void HexToBuffer(char*& p, std::uint8_t value) override;
    // count bytes as 2 x count lower-case hexadecimal digits; 0 for nothing, 5 on a short write.
    int WriteHexBuffer(const void* buffer, int count) override;
    // Every byte 0-32 as "\'xx", a backslash or brace with a backslash in front; characters beyond
    // ASCII (the text is UTF-8) in the document's code page as "\'xx", else as "\uN?".
    std::string StrToRTFStr(const std::string& text) override;
    // Copies text to dest NUL-terminated and answers the position of the NUL.
    static char* StrEPCopy(char* dest, const std::string& text);
    static const void* OffsetPointer(const void* p, int n) { return static_cast<const char*>(p) + n; }
    // The target of the hyperlink at LinePos of the current line: the hidden characters after the
    // visible link text, or that text when there are none. UTF-8.
    std::string ReadNextURL();

    // ---- the load and save layer's calls ------------------------------------------------------------
    void Init() override;
    int WriteHeader(TStream& stream) override;
    int WriteText(TStream& stream) override;
    int WriteFooter(TStream& stream) override;

    // ---- write steps ----------------------------------------------------------------------------------
    virtual int WriteAttributes() { return 0; }
    virtual int WriteAttributesClosing() { return 0; }
    virtual int WriteChar(int count);
    virtual int WriteLine(int start, int end);
    virtual int WriteLineEnd();
    virtual int WriteParagraphEnd();
    virtual int WriteLineStart() { return 0; }
    virtual int WriteParagraphStart();
    virtual int WriteObject(int /*number*/, TRteObjectBase* /*object*/) { return 0; }
    // The entry of the object a write step names: by the object when given, else by its number;
    // nil when the store holds neither.
    TTextObj* ObjectEntry(int number, TRteObjectBase* object);
    // Writes the objects anchored to paragraph parNumber in the current Area.
    virtual int WriteObjectOfPar(int parNumber);
    virtual int WriteFootnote(int /*number*/) { return 0; }

    // ---- walk state -------------------------------------------------------------------------------------
    TParagraph* CurPar = nullptr;
    TLine* CurLine = nullptr;
    TParagraph* LastPar = nullptr;
    TLine* LastLine = nullptr;
    const char32_t* CharPtr = nullptr; // the next character to write
    const TAttr* AttrPtr = nullptr;    // its attribute; nil in plain memory format
    const TAttr* RunAttr = nullptr;    // the attribute at which the run being written began
    int LinePos = 0;                   // index of CharPtr in CurLine
    int CharCount = 0;                 // characters walked, also by steps that consume characters
    int TotalChars = 0;
    TAttr LastAttr;
    bool MoreParagraphs = false; // another paragraph of the range follows the one being ended
    bool SkipHidden = false;     // the plain WriteChar drops hidden characters
    bool SingleCharRuns = false;
    TRteWorkOnOptions Area = rteBody;
    TRtePagePropertyRange AreaRange = rteraOnAllPages;
    std::uint8_t Result = 0;
    bool HeaderWritten = false;

protected:
    // Appends bytes to the output buffer, handing it to the stream when it is large; 0, or 5 once a
    // write was short.
    int Emit(std::string_view bytes);
    int Emit(char c) { return Emit(std::string_view(&c, 1)); }
    // Hands the buffer to the stream; 0 or 5.
    int Flush();
    // The character at CharPtr, 0 past the end of the line.
    char32_t CurChar() const { return CurLine && LinePos < CurLine->Len ? *CharPtr : 0; }

private:
    std::string FOut;
    bool FWriteFailed = false;
    TAttr FParAttr; // the cleaned copy of an empty paragraph's attribute
    std::vector<TTextObj*> FParObjects;
};

// Appends a character beyond ASCII to RTF output: its bytes in the code page as "\'xx" when the
// code page holds it, else "\uN?" (N signed 16-bit; beyond U+FFFF a surrogate pair).
void RteAppendRtfCodePoint(std::string& out, char32_t ch, int codePage);

// UTF-8 text for RTF: a backslash or brace with a backslash in front, characters beyond ASCII in
// the document's code page or as "\uN?", and with controlsAsHex every byte 0-32 as "\'xx".
std::string RteEscapeRtfText(const std::string& text, bool controlsAsHex);

// Style bits that do not separate runs.
TWrtStyles RteRunStyle(TWrtStyles style);

} // namespace kx
