/*
 * Turns HTML source bytes into a stream of symbols for a caller that calls NextSymbol repeatedly:
 * tags with their attribute lists, and runs of text gathered into a token. BeginHtml and
 * BeginHtmlInPlace choose how the bytes are read, convert them to UTF-8 or Shift-JIS when needed
 * and strip control bytes; BeginText takes a text as it is; Restart rewinds while keeping what
 * that first choice decided. Every reader works on the loaded character (RawChar, UpperChar) and
 * leaves the next unread one loaded. NextChar takes bytes from text inserted by include directives
 * before the document and folds line ends and tabs, and NextCharSkippingComments adds comment and
 * directive handling on top. Text bytes wait in FCollection until they are flushed into the token
 * with a code page, and while the include handler runs FInCallback makes starting or advancing a
 * parse throw.
 */
#include "html/parser/HtmlTokenizer.h"

#include "html/styles/StyleProps.h"
#include "html/text/HtmlCharsets.h"
#include "html/text/HtmlEntities.h"
#include "platform/core/AllocationBudget.h"
#include "platform/core/Arith.h"
#include "platform/core/Finally.h"
#include "platform/core/StringList.h"
#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Include directives are answered at most this often, and only while the inserted text stays
// within the allocation limit, so that a handler that keeps answering with more directives cannot
// make a parse endless or unbounded.
constexpr int MaxIncludes = 10000;

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Callers pass only characters that IsHexDigit accepts; letters are counted from 'A' after
// UpCaseAscii.
int HexDigitValue(char c) {
    if (IsDigit(c))
        return c - '0';
    return UpCaseAscii(c) - 'A' + 10;
}

// The largest attribute number a page may give: widths, heights, borders, spans and list numbers
// beyond it (260 metres of screen) are taken as it, so that the layout's sums of several of them
// stay within int.
constexpr int MaxAttributeNumber = 1000000;

int AttributeNumberUnbounded(std::string_view s);

// Attribute numbers: a text that is a number in whole gives it rounded (halves to even); otherwise
// the digits read before the first character that does not fit make one whole number.
int AttributeNumber(std::string_view s) {
    // The clamp applies only to values AttributeNumberUnbounded could read: "2000000" becomes
    // 1000000, but "-3e9" is already 0 there, because it lies beyond int, and so stays 0.
    return std::clamp(AttributeNumberUnbounded(s), -MaxAttributeNumber, MaxAttributeNumber);
}

// Two readings of one scan: "12.5" or "1e2" fit in whole and go through strtod and Round, while
// "50px" stops at 'p', so fits turns false and the fallback makes 50 from the digits. "3e" has an
// exponent mark with no digits, so it falls back as well and gives 3.
int AttributeNumberUnbounded(std::string_view s) {
    std::size_t i = 0;
    // Only leading blanks and CRs are passed over; tabs and line ends arrive as these from
    // NextChar. A trailing blank makes the text not fit, though its digits still give the same
    // whole number.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\r'))
        ++i;
    // digits collects only the digit characters of every part, for the fallback; number keeps the
    // whole spelling, with sign, point and exponent mark, for strtod.
    std::string digits;
    std::string number;
    bool fits = true;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        number += s[j++];
    while (j < s.size() && IsDigit(s[j])) {
        digits += s[j];
        number += s[j++];
    }
    if (j < s.size() && s[j] == '.') {
        number += s[j++];
        while (j < s.size() && IsDigit(s[j])) {
            digits += s[j];
            number += s[j++];
        }
    }
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        number += s[j++];
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            number += s[j++];
        std::size_t expStart = j;
        while (j < s.size() && IsDigit(s[j])) {
            digits += s[j];
            number += s[j++];
        }
        if (j == expStart)
            fits = false;
    }
    // Any character left after the number, such as a unit or a blank, means the text is not a
    // number in whole.
    if (j != s.size())
        fits = false;
    if (fits && !digits.empty()) {
        const double v = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(v) || std::fabs(v) > 2147483647.0)
            return 0;
        return static_cast<int>(Round(v));
    }
    // With at most 10 digits stoll cannot overflow; a 10-digit value above the int range, or an
    // empty digit set, gives 0.
    if (digits.empty() || digits.size() > 10)
        return 0;
    const long long v = std::stoll(digits);
    return v > 2147483647LL ? 0 : static_cast<int>(v);
}

// Writes one code point as UTF-16 into the token, with both units at the same source index.
// Surrogates and values above U+10FFFF become U+FFFD. For U+1F600: 0x1F600 - 0x10000 = 0xF600,
// high unit 0xD800 + 0x3D = 0xD83D, low unit 0xDC00 + 0x200 = 0xDE00.
void AppendCodePoint(TokenObj& token, char32_t c, int index) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c >= 0x10000) {
        c -= 0x10000;
        token.AddUnicodeChar(char16_t(0xD800 + (c >> 10)), index);
        token.AddUnicodeChar(char16_t(0xDC00 + (c & 0x3FF)), index);
    } else {
        token.AddUnicodeChar(char16_t(c), index);
    }
}

// The bytes that end a run of an attribute value taken in one step: those the character reader
// changes or looks at twice (line ends, tabs, "<" of a comment, the end), and those the value's
// reader acts on.
using TRunStops = std::array<bool, 256>;

// Every table marks NUL, CR, LF, tab and "<"; each reader adds its own terminators, such as the
// closing quote, "&", or blank and ">" for unquoted values.
constexpr TRunStops RunStops(std::string_view ends) {
    TRunStops stops{};
    // The explicit length of 5 keeps the leading NUL in the view.
    for (const char c : std::string_view("\0\r\n\t<", 5))
        stops[static_cast<unsigned char>(c)] = true;
    for (const char c : ends)
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}

constexpr TRunStops DoubleQuotedStops = RunStops("\"&");
constexpr TRunStops SingleQuotedStops = RunStops("'&");
constexpr TRunStops UnquotedStops = RunStops(" >&");
// Adds "%" because the reader of unquoted numbers stops there to keep the sign apart from the
// value.
constexpr TRunStops NumberStops = RunStops(" >&%");

// Whether RemoveControlBytes would change the text.
bool HasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const unsigned char b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    });
}

// Goes through a scratch token so that surrogate and U+FFFD handling match AppendCodePoint
// exactly.
std::u16string CodePointToUtf16(char32_t c) {
    TokenObj t;
    AppendCodePoint(t, c, 0);
    return t.GetString();
}

} // namespace

THtmlTokenizer::THtmlTokenizer() : FTextToken(std::make_unique<TokenObj>()) {}

THtmlTokenizer::~THtmlTokenizer() = default;

// FReadSource 1 is the document and 2 the inserted text. SourceIndex starts at -1 because NextChar
// raises it before each document byte, which gives the first byte index 0. FDoc and FOwnText are
// left alone here; the Begin methods set them.
void THtmlTokenizer::Reset() {
    FReadPos = 0;
    FInsertText.clear();
    FInsertPos = 0;
    FReadSource = 1;
    FSavedReadSource = 1;
    FLineEndState = 0;
    FCommentOpen = false;
    CommentsOff = false;
    PrePassMode = false;
    JisConverted = false;
    TextDecoded = false;
    UnknownCharset.clear();
    SourceIndex = -1;
    RawChar = 0;
    UpperChar = 0;
    CurrentSymbol = EofSy;
    FIncludeCount = 0;
    FInsertedBytes = 0;
    FTextToken->Clear();
    FCollection.Clear();
    TagAttributes.Clear();
}

// The text is taken without any charset detection or control-byte removal and kept as an owned
// copy.
void THtmlTokenizer::BeginText(std::string text) {
    if (FInCallback)
        throw EParseError("A parse cannot start inside a callback of the parse");
    Reset();
    FOwnText = std::move(text);
    FOwnsText = true;
    FDoc = FOwnText;
    // Remembered so that Restart begins counting positions from the same origin, including the BOM
    // offset set in BeginHtmlInPlace.
    FStartSourceIndex = SourceIndex;
}

// Rewinds over the same FDoc, which Reset leaves in place, and restores TextDecoded, JisConverted
// and UnknownCharset, so a second pass reads the bytes exactly as the first one did.
void THtmlTokenizer::Restart() {
    if (FInCallback)
        throw EParseError("A parse cannot start inside a callback of the parse");
    const bool decoded = TextDecoded, jis = JisConverted;
    std::string unknown = std::move(UnknownCharset);
    Reset();
    TextDecoded = decoded;
    JisConverted = jis;
    UnknownCharset = std::move(unknown);
    SourceIndex = FStartSourceIndex;
}

// BeginHtmlInPlace may leave FDoc on the parameter, which dies when this returns; the string is
// then moved into FOwnText and FDoc is pointed at it again.
void THtmlTokenizer::BeginHtml(std::string text) {
    BeginHtmlInPlace(text);
    if (!FOwnsText) {
        FOwnText = std::move(text);
        FOwnsText = true;
        FDoc = FOwnText;
    }
}

// When nothing needs changing, FDoc refers to the caller's string, which must then outlive the
// parse.
void THtmlTokenizer::BeginHtmlInPlace(const std::string& text) {
    if (FInCallback)
        throw EParseError("A parse cannot start inside a callback of the parse");
    Reset();
    // A byte-order mark decides first, then the character set the page declares; either way the
    // text is read as UTF-8 from here on, and the page's own META and FONT names change nothing.
    std::string changed;
    // change means FDoc will be the owned, converted copy rather than the caller's text.
    bool change = true;
    std::size_t markLength = 0;
    const TByteOrderMark mark = ByteOrderMarkOf(text, markLength);
    if (mark != TByteOrderMark::None) {
        changed = ByteOrderTextToUtf8(mark, std::string_view(text).substr(markLength));
        TextDecoded = true;
        AssignOutermostUTF8();
        if (mark == TByteOrderMark::Utf8)
            SourceIndex = 2; // positions count from the start of the text as received
    } else if (HasJisEscape(text)) {
        changed = Iso2022JpToShiftJis(text);
        JisConverted = true;
        AssignOutermostCharSet(SHIFTJIS_CHARSET);
    } else if (const std::string declared = FindDeclaredCharset(text); !declared.empty()) {
        const std::string name = DeclaredCharsetName(declared);
        // A name that maps to no known character set is kept in UnknownCharset, and the bytes are
        // read unconverted.
        if (name.empty()) {
            UnknownCharset = declared;
            change = false;
        } else {
            // A page declared as UTF-8 needs no conversion but is still marked decoded, so
            // TranslateCharset ignores later charset names.
            change = name != "UTF-8";
            if (change)
                changed = ToUtf8(text, name);
            TextDecoded = true;
            AssignOutermostUTF8();
        }
    } else {
        change = false;
    }
    // Stray NUL and control bytes (a page still in a mail's transfer encoding, binary garbage)
    // print as nothing; they would otherwise end the text where they stand. A text that needs
    // no change is read where it stands.
    if (!change && HasControlBytes(text)) {
        changed = text;
        change = true;
    }
    FOwnsText = change;
    // Cleared so that no text from an earlier parse stays alive when the caller's text is read in
    // place.
    FOwnText.clear();
    if (change) {
        RemoveControlBytes(changed);
        FOwnText = std::move(changed);
        FDoc = FOwnText;
    } else {
        FDoc = text;
    }
    FStartSourceIndex = SourceIndex;
}

// The bottom of the property stack takes UTF-8; with no stack, DefaultCodePage does, which
// CurrentCodePage returns while the stack is empty.
void THtmlTokenizer::AssignOutermostUTF8() {
    if (PropStack && PropStack->Count() > 0)
        PropStack->GetProp(0)->AssignUTF8();
    else
        DefaultCodePage = CP_UTF8;
}

void THtmlTokenizer::AssignOutermostCharSet(int cs) {
    if (PropStack && PropStack->Count() > 0) {
        PropStack->GetProp(0)->AssignCharSet(cs);
    } else {
        int cp = 0;
        // A character set with no known code page leaves DefaultCodePage unchanged.
        if (CharsetToCodePage(cs, cp))
            DefaultCodePage = cp;
    }
}

// The innermost property's code page applies to the text being read now.
int THtmlTokenizer::CurrentCodePage() const {
    if (PropStack && PropStack->Count() > 0)
        return PropStack->Last()->CodePage;
    return DefaultCodePage;
}

// ---------------------------------------------------------------------------------------------
// Characters

void THtmlTokenizer::NextChar() {
    // Once the inserted text runs out, the reader returns to the saved source and reads on in the
    // same call, so no 0 appears where the two meet. It returns 0 only at the end of the document,
    // which is why NUL bytes inside the text must be removed beforehand.
    auto readByte = [this]() -> char {
        if (FReadSource == 2) {
            if (FInsertPos < InsertEnd())
                return FInsertText[FInsertPos++];
            FInsertText.clear();
            FInsertPos = 0;
            FReadSource = FSavedReadSource;
        }
        if (FReadPos < ReadEnd()) {
            ++SourceIndex;
            const char c = FDoc[FReadPos++];
            // Progress is reported every 4096 bytes as ProgressStart scaled by the share read, in
            // 64-bit to avoid overflow: with ProgressStart 100, 8192 bytes of 16384 report 50. The
            // first pass over a page reports nothing.
            if ((FReadPos & 4095) == 0 && OnProgress && !PrePassMode && ReadEnd() > 0)
                OnProgress(static_cast<int>(static_cast<long long>(ProgressStart) *
                                            static_cast<long long>(FReadPos) /
                                            static_cast<long long>(ReadEnd())));
            return c;
        }
        return 0;
    };
    char c = readByte();
    // CR LF and LF CR each fold into one CR: after "\r" the state is 1 and a following "\n" is
    // skipped; after "\n" (turned into CR) the state is 2 and a following "\r" is skipped. "\r\r"
    // still gives two CRs.
    if ((c == '\n' && FLineEndState == 1) || (c == '\r' && FLineEndState == 2))
        c = readByte();
    if (c == '\n') {
        c = '\r';
        FLineEndState = 2;
    } else if (c == '\r') {
        FLineEndState = 1;
    } else {
        FLineEndState = 0;
        if (c == '\t')
            c = ' ';
    }
    RawChar = c;
    UpperChar = UpCaseAscii(c);
    if (c == 0 && FCommentOpen)
        throw EParseError("Open Comment at End of HTML File");
}

// Looks at the next raw byte, with no line-end or tab folding, from the same source readByte would
// use next.
char THtmlTokenizer::PeekNextChar() const {
    if (FReadSource == 2 && FInsertPos < InsertEnd())
        return FInsertText[FInsertPos];
    if (FReadPos < ReadEnd())
        return FDoc[FReadPos];
    return 0;
}

// Called with the "<!--" already read. A comment ends at two or more dashes followed by optional
// blanks, an optional "!" and then ">", so "-- >" and "--!>" close it while "- ->" does not. It
// returns with RawChar on the ">".
void THtmlTokenizer::SkipDashComment() {
    // The end of the text inside a comment is an error even when a comment nested in an include
    // directive has already been closed.
    auto next = [this] {
        NextChar();
        if (RawChar == 0)
            throw EParseError("Open Comment at End of HTML File");
    };
    if (RawChar == 0)
        throw EParseError("Open Comment at End of HTML File");
    for (;;) {
        while (RawChar != '-')
            next();
        next();
        if (RawChar == '-') {
            while (RawChar == '-')
                next();
            while (RawChar == ' ' || RawChar == '\r')
                next();
            if (RawChar == '!')
                next();
            if (RawChar == '>')
                break;
        }
    }
    FCommentOpen = false;
}

// The loop also passes over a comment that directly follows another one; it ends with the
// character after the last ">" loaded. A "<!" without "--" after it, as in a DOCTYPE, is passed
// over up to its first ">".
void THtmlTokenizer::NextCharSkippingComments() {
    bool started;
    do {
        started = false;
        NextChar();
        if (UpperChar == '<' && !CommentsOff && PeekNextChar() == '!') {
            NextChar(); // at "!"
            FCommentOpen = true;
            NextChar();
            if (RawChar == '-' && PeekNextChar() == '-') {
                NextChar();
                NextChar();
                // "<!--#" with a handler set is an include directive. When DoInclude returns on
                // the ">", the loop goes on and loads the first character of the inserted text.
                if (OnInclude && UpperChar == '#')
                    DoInclude();
                else
                    SkipDashComment();
            } else {
                while (RawChar != '>') {
                    if (RawChar == 0)
                        throw EParseError("Open Comment at End of HTML File");
                    NextChar();
                }
                FCommentOpen = false;
            }
            started = true;
        }
    } while (started);
}

void THtmlTokenizer::SkipBlanks() {
    while (RawChar == ' ' || RawChar == '\r')
        NextCharSkippingComments();
}

// Reads raw characters with no comment skipping for a caller that scans text itself;
// ResumeAfterStyle then loads the last character it read, so tokenizing goes on from there.
char THtmlTokenizer::StyleGetChar() {
    NextChar();
    return RawChar;
}

void THtmlTokenizer::ResumeAfterStyle(char rawChar) {
    RawChar = rawChar;
    UpperChar = UpCaseAscii(rawChar);
}

// ---------------------------------------------------------------------------------------------
// Includes

bool THtmlTokenizer::ReadIncludeParameter(std::string& name, std::string& value) {
    SkipBlanks();
    if (!IsUpperLetter(UpperChar))
        return false;
    name.clear();
    value.clear();
    while (IsUpperLetter(UpperChar) || IsDigit(UpperChar) || UpperChar == '_') {
        name += RawChar;
        NextCharSkippingComments();
    }
    SkipBlanks();
    if (RawChar == '=') {
        NextCharSkippingComments();
        SkipBlanks();
        if (RawChar == '"' || RawChar == '\'') {
            ReadQuotedValue(value, true, CP_ACP);
        } else {
            while (RawChar != 0 && RawChar != ' ' && RawChar != '\r' && RawChar != '-' && RawChar != '>') {
                value += RawChar;
                NextCharSkippingComments();
            }
        }
    }
    return true;
}

// Called with RawChar on the "#" after "<!--". Reads the command and its NAME=value parameters,
// consumes the rest of the directive, then asks OnInclude for text and puts it ahead of whatever
// is left to read.
void THtmlTokenizer::DoInclude() {
    // A fresh token for the duration; the previous one comes back afterwards, also on errors.
    std::unique_ptr<TokenObj> saved = std::move(FTextToken);
    FTextToken = std::make_unique<TokenObj>();
    struct TRestore {
        THtmlTokenizer& T;
        std::unique_ptr<TokenObj>& Saved;
        ~TRestore() { T.FTextToken = std::move(Saved); }
    } restore{*this, saved};

    NextChar();
    std::string command;
    while (IsUpperLetter(UpperChar) || IsDigit(UpperChar) || UpperChar == '_') {
        command += RawChar;
        NextChar();
    }
    auto params = std::make_unique<TStringList>();
    std::string name, value;
    while (ReadIncludeParameter(name, value))
        params->Add(name + "=" + value);
    SkipDashComment();

    // Whatever is left of text inserted earlier is saved before the buffer is cleared, so that it
    // can be joined after the new text.
    const std::string rest = FReadSource == 2 ? FInsertText.substr(FInsertPos) : std::string();
    FInsertText.clear();
    FInsertPos = 0;
    std::string inserted;
    if (FIncludeCount < MaxIncludes && FitsAllocationLimit(FInsertedBytes)) {
        ++FIncludeCount;
        // While the handler runs, NextSymbol and the Begin methods throw; TFinally clears the flag
        // even when the handler throws.
        FInCallback = true;
        TFinally done([this] { FInCallback = false; });
        OnInclude(EventSender, command, std::move(params), inserted);
    }
    // The bytes counted here are what FitsAllocationLimit checks before the next directive is
    // answered.
    FInsertedBytes += inserted.size();
    if (!inserted.empty() || !rest.empty()) {
        // The outer source is saved only when it is not already the inserted text, so nested
        // directives still lead back to the document.
        if (FReadSource != 2)
            FSavedReadSource = FReadSource;
        FReadSource = 2;
        // The rest of text inserted earlier is read after the new text, never dropped.
        FInsertText = inserted + rest;
        FInsertPos = 0;
    } else if (FReadSource == 2) {
        FReadSource = FSavedReadSource;
    }
}

// ---------------------------------------------------------------------------------------------
// Entities

void THtmlTokenizer::FlushCollection(TokenObj& token, int codePage) {
    if (FCollection.GetSize() > 0) {
        token.AddString(FCollection, codePage);
        FCollection.Clear();
    }
}

// Called with RawChar on "&". A numeric reference below 256 stays a byte in FCollection and is
// later decoded with the code page along with its neighbours. Any other reference is appended as
// UTF-16 after a flush, so "&#8364;" gives U+20AC whatever the code page is.
void THtmlTokenizer::EntityToToken(TokenObj& token, int codePage) {
    const int p = SourceIndex; // position of "&"
    NextCharSkippingComments();
    char32_t code = 0;
    bool numeric = false;
    bool found = false;
    if (RawChar == '#') {
        NextCharSkippingComments();
        if ((RawChar == 'x' || RawChar == 'X') && IsHexDigit(PeekNextChar())) {
            NextCharSkippingComments();
            while (IsHexDigit(RawChar)) {
                // Growth stops above 0x10FFFF, so long digit strings cannot overflow, and
                // AppendCodePoint then turns the value into U+FFFD.
                if (code <= 0x10FFFF)
                    code = code * 16 + static_cast<char32_t>(HexDigitValue(RawChar));
                NextCharSkippingComments();
            }
            numeric = found = true;
        } else if (IsDigit(RawChar)) {
            while (IsDigit(RawChar)) {
                if (code <= 0x10FFFF)
                    code = code * 10 + static_cast<char32_t>(RawChar - '0');
                NextCharSkippingComments();
            }
            numeric = found = true;
        } else if (RawChar == 'x' || RawChar == 'X') {
            // "&#x" without a hexadecimal digit: "&" and the "x" stay, the "#" goes.
            FCollection.Add('&', p);
            FCollection.Add(RawChar, SourceIndex);
            NextCharSkippingComments();
            return;
        } else {
            // "&#" followed by neither "x" nor a digit keeps only the "&"; the "#" is dropped, and
            // the next character is read as text.
            FCollection.Add('&', p);
            return;
        }
        if (found && RawChar == ';')
            NextCharSkippingComments();
    } else {
        std::string name;
        std::vector<int> indexes;
        // Names are at most 11 letters or digits, and each one keeps its own position, for the
        // case where the name has to be written back as text.
        while (name.size() < 11 && (IsUpperLetter(UpperChar) || IsDigit(UpperChar))) {
            name += RawChar;
            indexes.push_back(SourceIndex);
            NextCharSkippingComments();
        }
        if (!FindEntity(name, code)) {
            FCollection.Add('&', p);
            for (std::size_t i = 0; i < name.size(); ++i)
                FCollection.Add(name[i], indexes[i]);
            return;
        }
        if (RawChar == ';')
            NextCharSkippingComments();
    }
    // This also applies to named entities: a tab becomes a blank, and any other code below 32, 0
    // included, becomes "?".
    if (code == 9)
        code = ' ';
    else if (code < 32)
        code = '?';
    if (numeric && code < 256) {
        FCollection.Add(static_cast<char>(code), p);
    } else {
        FlushCollection(token, codePage);
        AppendCodePoint(token, code, p);
    }
}

// Handles a run of adjacent references, then flushes, so that the token ends with every byte
// gathered.
void THtmlTokenizer::ReadEntityToToken(TokenObj& token, int codePage) {
    while (RawChar == '&')
        EntityToToken(token, codePage);
    FlushCollection(token, codePage);
}

// Same decoding for attribute values, into a byte string. Unlike EntityToToken, it copies every
// unrecognised reference back whole, "&#x" included. Values at 256 or above, and named ones, are
// converted from UTF-16 to the code page's bytes.
void THtmlTokenizer::ReadEntityToString(int codePage, std::string& s) {
    while (RawChar == '&') {
        std::string consumed = "&";
        NextCharSkippingComments();
        char32_t code = 0;
        bool numeric = false;
        if (RawChar == '#') {
            consumed += '#';
            NextCharSkippingComments();
            if ((RawChar == 'x' || RawChar == 'X') && IsHexDigit(PeekNextChar())) {
                consumed += RawChar;
                NextCharSkippingComments();
                while (IsHexDigit(RawChar)) {
                    if (code <= 0x10FFFF)
                        code = code * 16 + static_cast<char32_t>(HexDigitValue(RawChar));
                    consumed += RawChar;
                    NextCharSkippingComments();
                }
                numeric = true;
            } else if (IsDigit(RawChar)) {
                while (IsDigit(RawChar)) {
                    if (code <= 0x10FFFF)
                        code = code * 10 + static_cast<char32_t>(RawChar - '0');
                    consumed += RawChar;
                    NextCharSkippingComments();
                }
                numeric = true;
            } else {
                s += consumed;
                // The continue checks RawChar again, so in "&#&amp;" the second "&" is decoded as
                // well.
                continue;
            }
            if (RawChar == ';')
                NextCharSkippingComments();
        } else {
            std::string name;
            while (name.size() < 11 && (IsUpperLetter(UpperChar) || IsDigit(UpperChar))) {
                name += RawChar;
                NextCharSkippingComments();
            }
            consumed += name;
            if (!FindEntity(name, code)) {
                s += consumed;
                continue;
            }
            if (RawChar == ';') {
                NextCharSkippingComments();
            } else if (code > 255) {
                // A name for a character above 255 is taken only with its ";".
                s += consumed;
                continue;
            }
        }
        if (code == 9)
            code = ' ';
        else if (code < 32)
            code = '?';
        if (numeric && code < 256)
            s += static_cast<char>(code);
        else
            s += WideStringToMultibyte(codePage, CodePointToUtf16(code));
    }
}

// ---------------------------------------------------------------------------------------------
// Tags and attributes

void THtmlTokenizer::ReadPlainRun(std::string* out, const TRunStops& stops) {
    std::size_t end = FReadPos;
    if (FReadSource != 2) {
        const char* doc = FDoc.data();
        while (end < ReadEnd() && !stops[static_cast<unsigned char>(doc[end])])
            ++end;
    }
    if (out) {
        out->push_back(RawChar);
        out->append(FDoc, FReadPos, end - FReadPos);
    }
    if (end > FReadPos) {
        // As the character reader would have left it after reading the run byte by byte.
        const std::size_t from = FReadPos;
        SourceIndex += static_cast<int>(end - from);
        FReadPos = end;
        // The stop table keeps CR, LF and tabs out of the run, so after it the last byte read was
        // plain and no line end is pending.
        FLineEndState = 0;
        // Reported when the run crosses a 4096-byte boundary, matching NextChar's cadence; ReadEnd
        // is above 0 here, since end lies beyond from.
        if ((from >> 12) != (end >> 12) && OnProgress && !PrePassMode)
            OnProgress(static_cast<int>(static_cast<long long>(ProgressStart) * static_cast<long long>(end) /
                                        static_cast<long long>(ReadEnd())));
    }
    NextCharSkippingComments();
}

// Called with RawChar on the opening quote. A value with no closing quote ends at the end of the
// text, and then nothing is left to consume.
void THtmlTokenizer::ReadQuotedValue(std::string& text, bool crToSpace, int codePage) {
    const char quote = RawChar;
    const TRunStops& stops = quote == '"' ? DoubleQuotedStops : SingleQuotedStops;
    // The first pass over a page only looks at the tags: it keeps no value.
    std::string* const kept = PrePassMode ? nullptr : &text;
    NextCharSkippingComments();
    while (RawChar != quote && RawChar != 0) {
        if (RawChar == '&') {
            ReadEntityToString(codePage, text);
            continue;
        }
        if (RawChar == '\r') {
            if (crToSpace)
                text += ' ';
            NextCharSkippingComments();
        } else {
            ReadPlainRun(kept, stops);
        }
    }
    if (RawChar == quote)
        NextCharSkippingComments();
}

// Names are stored upper case. A bare BORDER counts as 1. A quoted value is trimmed and loses a
// trailing "%" before it is read as a number, but only when it starts with a sign, point or digit:
// "50%" gives 50, "wide" gives 0. An unquoted number stops at "%", which is appended to the text
// only after the value is taken, so width=50% gives text "50%" and value 50.
bool THtmlTokenizer::ReadAttribute(std::unique_ptr<TAttribute>& attribute) {
    SkipBlanks();
    if (!IsUpperLetter(UpperChar))
        return false;
    std::string name;
    while (UpperChar == '-' || IsDigit(UpperChar) || IsUpperLetter(UpperChar)) {
        name += UpperChar;
        NextCharSkippingComments();
    }
    const Symb sym = LookupAttribute(name);
    SkipBlanks();
    std::string text;
    // The first pass over a page only looks at the tags: it keeps no value.
    std::string* const kept = PrePassMode ? nullptr : &text;
    int value = sym == BorderSy ? 1 : 0;
    if (RawChar == '=') {
        NextCharSkippingComments();
        SkipBlanks();
        const int codePage = CurrentCodePage();
        if (RawChar == '"' || RawChar == '\'') {
            ReadQuotedValue(text, false, codePage);
            std::string_view number = TrimmedAscii(text);
            if (!number.empty() && number.back() == '%')
                number.remove_suffix(1);
            if (!number.empty() &&
                (number[0] == '+' || number[0] == '-' || number[0] == '.' || IsDigit(number[0])))
                value = AttributeNumber(number);
        } else if (RawChar == '+' || RawChar == '-' || IsDigit(RawChar)) {
            text += RawChar;
            NextCharSkippingComments();
            while (RawChar != 0 && RawChar != ' ' && RawChar != '\r' && RawChar != '%' && RawChar != '>') {
                if (RawChar == '&') {
                    ReadEntityToString(codePage, text);
                    continue;
                }
                ReadPlainRun(kept, NumberStops);
            }
            SkipBlanks();
            value = AttributeNumber(text);
            if (RawChar == '%') {
                text += '%';
                NextCharSkippingComments();
            }
        } else {
            while (RawChar != 0 && RawChar != ' ' && RawChar != '\r' && RawChar != '>') {
                if (RawChar == '&') {
                    ReadEntityToString(codePage, text);
                    continue;
                }
                ReadPlainRun(kept, UnquotedStops);
            }
        }
    }
    // The texts that are shown as they are (ALT, TITLE, also of image map areas) are decoded here,
    // once, from the page's code page; everything that shows them takes UTF-8. Form controls
    // decode their values themselves.
    if ((sym == AltSy || sym == TitleSy) && !text.empty())
        text = Utf16ToUtf8(MultibyteToWideString(CurrentCodePage(), text));
    // The recorded position is the one after the value, and is not recorded during the first pass
    // over a page.
    if (sym == IDSy && !text.empty() && IDNames && !PrePassMode)
        IDNames->AddChPosObject(text, SourceIndex);
    attribute = std::make_unique<TAttribute>(sym, value, std::move(name), std::move(text));
    return true;
}

// TagStart is the position of "<". A "<" followed by anything other than "/", "?" or a letter
// becomes text, and false is returned, so NextSymbol goes on with ReadText. "H1" to "H6" split
// into the name "H" and HeadingLevel; names are capped at 255 characters.
bool THtmlTokenizer::ReadTag() {
    if (UpperChar != '<')
        return false;
    TagStart = SourceIndex;
    NextCharSkippingComments();
    bool endTag = false;
    if (RawChar == '/') {
        endTag = true;
        NextCharSkippingComments();
    } else if (!(RawChar == '?' || IsUpperLetter(UpperChar))) {
        // Not a tag: the "<" is text.
        CurrentSymbol = TextSy;
        FTextToken->AddUnicodeChar(u'<', TagStart);
        return false;
    }
    CurrentSymbol = CommandSy;
    std::string name;
    while (UpperChar == '/' || IsDigit(UpperChar) || IsUpperLetter(UpperChar)) {
        if (name == "H" && UpperChar >= '1' && UpperChar <= '6')
            break;
        if (name.size() < 255)
            name += UpperChar;
        NextCharSkippingComments();
    }
    CurrentSymbol = LookupTag(name, endTag);
    SkipBlanks();
    HeadingLevel = 0;
    if ((CurrentSymbol == HeadingSy || CurrentSymbol == HeadingEndSy) && UpperChar >= '1' &&
        UpperChar <= '6') {
        HeadingLevel = UpperChar - '0';
        NextCharSkippingComments();
    }
    TagAttributes.Clear();
    std::unique_ptr<TAttribute> attribute;
    while (ReadAttribute(attribute))
        TagAttributes.Add(std::move(attribute));
    // Anything that does not read as an attribute is passed over up to ">" or the end.
    while (RawChar != '>' && RawChar != 0)
        NextCharSkippingComments();
    // For SCRIPT and STYLE, RawChar stays on ">", so the next read starts there.
    if (RawChar == '>' && CurrentSymbol != ScriptSy && CurrentSymbol != StyleSy)
        NextCharSkippingComments();
    // A template holds markup for scripts to copy, which browsers never show: it reads as an
    // unknown tag, and its content up to its own end tag is passed over.
    if (!endTag && name == "TEMPLATE")
        SkipTemplateContent();
    return true;
}

// Counts nested TEMPLATE tags and returns after the end tag that closes the first one, with the
// character after its ">" loaded. Names are cut to 9 characters, one more than TEMPLATE, so
// "TEMPLATES" does not match.
void THtmlTokenizer::SkipTemplateContent() {
    // Templates nest; a tag's quoted attribute values and comments end none of them.
    int depth = 1;
    while (RawChar != 0) {
        if (RawChar != '<') {
            NextCharSkippingComments();
            continue;
        }
        NextCharSkippingComments();
        const bool endTag = RawChar == '/';
        if (endTag)
            NextCharSkippingComments();
        if (!IsUpperLetter(UpperChar))
            continue;
        std::string name;
        while (IsUpperLetter(UpperChar) || IsDigit(UpperChar)) {
            if (name.size() < 9)
                name += UpperChar;
            NextCharSkippingComments();
        }
        if (name == "TEMPLATE")
            depth += endTag ? -1 : 1;
        // The rest of the tag; a quote opens a value only after "=".
        char quote = 0;
        // A quote opens a value only when "=" and blanks come before it: in <a title="x>y"> the
        // ">" in the value ends nothing, while in <a b'c> the quote is plain and ">" ends the tag.
        for (bool value = false; RawChar != 0 && (quote || RawChar != '>'); NextCharSkippingComments()) {
            if (quote) {
                quote = RawChar == quote ? 0 : quote;
            } else if (value && (RawChar == '"' || RawChar == '\'')) {
                quote = RawChar;
                value = false;
            } else if (RawChar == '=') {
                value = true;
            } else if (RawChar != ' ' && RawChar != '\r') {
                value = false;
            }
        }
        if (RawChar == '>')
            NextCharSkippingComments();
        if (depth == 0)
            return;
    }
}

// Bytes below 9 (the end) and "<" start no text.
bool THtmlTokenizer::ReadText() {
    const unsigned char first = static_cast<unsigned char>(RawChar);
    if (first < 9 || RawChar == '<')
        return false;
    CurrentSymbol = TextSy;
    ReadTextRun(*FTextToken, CurrentCodePage(), false);
    return true;
}

bool THtmlTokenizer::ReadPreText(TokenObj& token, int codePage) {
    return ReadTextRun(token, codePage, true);
}

// Outside PRE, each run of blanks and CRs becomes one blank. In PRE, blanks are kept and a CR ends
// the run for the caller. Returns whether any character was read, for ReadPreText's callers.
bool THtmlTokenizer::ReadTextRun(TokenObj& token, int codePage, bool pre) {
    bool read = false;
    for (;;) {
        const char c = RawChar;
        if (static_cast<unsigned char>(c) < 9 || c == '<' || (pre && c == '\r'))
            break;
        read = true;
        if (!pre && (c == ' ' || c == '\r')) {
            // A run of blanks and line ends is one blank at the place of its first character.
            FCollection.Add(' ', SourceIndex);
            while (RawChar == ' ' || RawChar == '\r')
                NextCharSkippingComments();
            continue;
        }
        if (c == '&') {
            while (RawChar == '&')
                EntityToToken(token, codePage);
            continue;
        }
        FCollection.Add(c, SourceIndex);
        NextCharSkippingComments();
    }
    FlushCollection(token, codePage);
    return read;
}

// A tag is tried first, then text. When a "<" opens no tag and the next character is another "<"
// or the end, ReadTag has already put the "<" into the token, and that token is returned as text.
void THtmlTokenizer::NextSymbol() {
    if (FInCallback)
        throw EParseError("A parse cannot go on inside a callback of the parse");
    ++SymbolsRead;
    FTextToken->Clear();
    FCollection.Clear();
    if (RawChar == 0) {
        CurrentSymbol = EofSy;
        return;
    }
    if (ReadTag())
        return;
    if (ReadText())
        return;
    if (CurrentSymbol == TextSy && FTextToken->Count() > 0)
        return; // a "<" that opens no tag, followed by another "<"
    throw EParseError("Not an HTML or Text document");
}

// Gives false when the text was already decoded or the name is unknown. EUC-JP is converted to
// Shift-JIS once, in place, in an owned copy made first when FDoc was borrowed, so the caller's
// string is left as it was; from then on Shift-JIS is reported.
bool THtmlTokenizer::TranslateCharset(const std::string& s, int& charSet) {
    // A text already decoded to UTF-8 keeps its characters whatever a later tag names.
    if (TextDecoded)
        return false;
    int cs = 0;
    if (!LookupCharsetName(s, cs))
        return false;
    if (cs == CharsetEucJp) {
        if (!JisConverted) {
            if (!FOwnsText) {
                FOwnText = std::string(FDoc);
                FOwnsText = true;
            }
            EucJpToShiftJisInPlace(FOwnText);
            FDoc = FOwnText;
            JisConverted = true;
        }
        cs = SHIFTJIS_CHARSET;
    }
    charSet = cs;
    return true;
}

} // namespace kx
