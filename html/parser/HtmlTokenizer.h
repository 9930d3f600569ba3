// The lower half of the HTML parser: the character reader (line ends, tabs, upper-case shadow,
// comments and include directives, progress), the tag reader with its attributes and their values, the
// text reader with character entities, and the character-set handling of the document text. One
// tokenizer object holds the state of one parse; a parse cannot be started or advanced from inside
// one of its own callbacks.
#pragma once

#include "html/styles/AttributeList.h"
#include "html/text/HtmlSymbols.h"
#include "html/text/HtmlUtil.h"
#include "platform/core/Exception.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace kx {

KX_DECLARE_EXCEPTION(EParseError, Exception)

class TPropStack;
class TStringList;

// The include event: the handler gets the command and its parameters (and owns them) and returns
// the text to read in place of the directive in iString.
using TIncludeType = std::function<void(void* sender, const std::string& command,
                                        std::unique_ptr<TStringList> params, std::string& iString)>;
using TProgressEvent = std::function<void(int percent)>;

class THtmlTokenizer {
public:
    THtmlTokenizer();
    ~THtmlTokenizer();
    THtmlTokenizer(const THtmlTokenizer&) = delete;
    THtmlTokenizer& operator=(const THtmlTokenizer&) = delete;

    // Starts the parse of an HTML document. A byte-order mark (UTF-8, UTF-16) or else a character
    // set that a META tag declares and the converter knows decodes the whole text to UTF-8 and
    // switches the outermost property set to UTF-8 (TextDecoded); an ISO-2022-JP text is converted
    // to Shift-JIS; a declared name no converter knows is kept in UnknownCharset. NUL and other
    // control bytes are removed. The reader is not primed: call NextCharSkippingComments before the
    // first symbol.
    void BeginHtml(std::string text);
    // The same over a text that stays unchanged until the parse ends (or another begins): it is
    // read where it stands unless its character set or its control bytes need a changed copy.
    void BeginHtmlInPlace(const std::string& text);
    void BeginHtmlInPlace(std::string&&) = delete;
    // Starts reading a text as it is (no character-set detection).
    void BeginText(std::string text);
    // Reads the text of the parse once more from its start, as BeginHtml left it (its character
    // set is not looked for again): a second pass over a page costs no second copy or decoding.
    void Restart();

    void NextChar();
    void NextCharSkippingComments();
    char PeekNextChar() const;
    void SkipBlanks();
    // Reads the next symbol into CurrentSymbol: a tag (attributes in TagAttributes), text (in
    // TextToken) or EofSy.
    void NextSymbol();

    // Entities: in text into a token (bytes below 256 through the code page), and in attribute values
    // into a byte string in the code page.
    void ReadEntityToToken(TokenObj& token, int codePage);
    void ReadEntityToString(int codePage, std::string& s);

    // Preformatted text: the characters up to a byte 0 to 8, a CR or a "<" go into the token as they
    // are (no run of blanks is shortened), entities read as in text. False when nothing was read.
    bool ReadPreText(TokenObj& token, int codePage);

    // A charset text ("windows-1251", "shift_jis" ...) to a font character set; an EUC-JP text
    // converts the document to Shift-JIS once and answers 128. False when no name matches, and
    // always in a text that was decoded to UTF-8 when the parse began.
    bool TranslateCharset(const std::string& s, int& charSet);

    // The character reader for the style-sheet parser: advances and returns the character read.
    char StyleGetChar();
    // Takes back the character at which the style-sheet parser stopped.
    void ResumeAfterStyle(char rawChar);

    // The code page of text and attribute values: that of the top property set, or DefaultCodePage
    // without a property stack.
    int CurrentCodePage() const;

    // Reader state.
    Symb CurrentSymbol = EofSy;
    char RawChar = 0;
    char UpperChar = 0;
    int SourceIndex = -1;
    int TagStart = 0;
    int HeadingLevel = 0;
    // Symbols read since the parse began: a reader that sees it unchanged made no progress.
    long long SymbolsRead = 0;
    bool CommentsOff = false;
    bool PrePassMode = false;
    bool JisConverted = false;
    // The text was decoded to UTF-8 when the parse began (byte-order mark or declared set).
    bool TextDecoded = false;
    // The character set the page declares when no converter knows it (at most 65 bytes of it).
    std::string UnknownCharset;
    TAttributeList TagAttributes;
    TokenObj& TextToken() { return *FTextToken; }
    std::string_view DocumentText() const { return FDoc; }
    int ReadPos() const { return static_cast<int>(FReadPos); }

    // Links to the rest of the engine (all optional).
    void* EventSender = nullptr;
    TIncludeType OnInclude;
    TProgressEvent OnProgress;
    int ProgressStart = 75;
    TPropStack* PropStack = nullptr;
    TIDNameList* IDNames = nullptr;
    int DefaultCodePage = 0;

private:
    void Reset();
    bool ReadTag();
    // Passes over a template's content and its end tag.
    void SkipTemplateContent();
    bool ReadText();
    // Characters up to a byte 0 to 8 or a "<" (and a CR in preformatted text) into the token.
    bool ReadTextRun(TokenObj& token, int codePage, bool pre);
    bool ReadAttribute(std::unique_ptr<TAttribute>& attribute);
    void ReadQuotedValue(std::string& text, bool crToSpace, int codePage);
    // Takes the current character and the run of document bytes after it that the character
    // reader hands over as they are and that the stop table does not name, in one step (into
    // out, unless it is null), then reads the character after the run.
    void ReadPlainRun(std::string* out, const std::array<bool, 256>& stops);
    void DoInclude();
    bool ReadIncludeParameter(std::string& name, std::string& value);
    void SkipDashComment();
    void FlushCollection(TokenObj& token, int codePage);
    // Reads one entity at "&"; bytes go to FCollection, wide characters to the token.
    void EntityToToken(TokenObj& token, int codePage);
    void AssignOutermostUTF8();
    void AssignOutermostCharSet(int cs);

    // The document and the text an include directive inserted, each read from its position up
    // to its end.
    std::size_t ReadEnd() const { return FDoc.size(); }
    std::size_t InsertEnd() const { return FInsertText.size(); }

    // The text read: FOwnText, or the text BeginHtmlInPlace was given.
    std::string_view FDoc;
    std::string FOwnText;
    bool FOwnsText = true;
    std::size_t FReadPos = 0;
    // The position of the first character as BeginHtml counted it (a UTF-8 byte-order mark counts).
    int FStartSourceIndex = -1;
    std::string FInsertText;
    std::size_t FInsertPos = 0;
    int FReadSource = 1;
    int FSavedReadSource = 1;
    int FLineEndState = 0;
    bool FCommentOpen = false;
    bool FInCallback = false;
    int FIncludeCount = 0;
    std::size_t FInsertedBytes = 0;
    std::unique_ptr<TokenObj> FTextToken;
    TCharCollection FCollection;
};

} // namespace kx
