// The HTML writer of the rich-text engine (the format "HTML" of the load and save layer) and the two
// tables it shares with the HTML reader: the entity names and the seven HTML font sizes.
//
// The writer replaces the steps of the shared walk (RteTextWriter.h): paragraphs become P, DIV,
// heading, list-item and table-cell elements, character attributes nested B, S, U, I, SUP, SUB, FONT
// and SPAN elements, links and bookmarks A elements, and embedded objects write their own HTML. Every
// element a step opens is pushed with its closing text, so that what is opened is closed in order.
//
// The sources:
//   RteHTMLWriter.cpp      tables, state and stacks, head and body, characters, character elements,
//                          links, objects, footnotes and the document end
//   RteHTMLWriterPars.cpp  paragraph starts and ends: lists, tables, headings, P and DIV
//
// The output is ASCII: characters of the entity table are written by name, every other character
// beyond ASCII as a numeric reference ("&#8364;"), so that the page needs no declared character set.
// Texts inside attribute values and the title are escaped as well.
#pragma once

#include "richtext/model/store/TextHeader.h"
#include "richtext/model/writing/RteTextWriter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TMemoryStream;
class TRteRTFTextIo;

// ---- the shared tables ---------------------------------------------------------------------------------

// A range of point sizes, its HTML size and the point size an HTML size is read as.
struct TRte_HTML_FONTSIZE {
    int LowPoints;
    int HighPoints;
    int HtmlSize;
    int ReadPoints;
};
extern const std::array<TRte_HTML_FONTSIZE, 7> RteHTFONTSIZES;
// The HTML size (1 to 7) of a point size: the first row whose range holds it, 3 when none does.
int RteHTMLFontSize(int points);
// The point size an HTML size is read as; the size is clamped to 1..7 first.
int RteHTMLReadPoints(int htmlSize);

// An entity: the character as a Windows-1252 byte and its name.
struct TRteHTMLEntity {
    std::uint8_t Code;
    const char* Name;
};
// 104 records: quot, amp, lt, gt, "#8260" and frasl for "/", ndash, mdash, nbsp, then 0xA1-0xFF with
// their Latin-1 names.
extern const std::array<TRteHTMLEntity, 104> rtespch;
// For each byte 1-255 the 1-based position of the last record with that code, 0 when none.
extern const std::array<std::uint8_t, 256> inrtespch;
// The character a record stands for (its byte read as Windows-1252).
char32_t RteHTMLEntityChar(const TRteHTMLEntity& entity);
// The record of a character, nullptr when it has none.
const TRteHTMLEntity* RteHTMLEntityOf(char32_t ch);
// A text for an attribute value or the title: "&", "<", ">" and the quotation mark as entities,
// characters beyond ASCII as entities or "&#N;", control characters dropped. UTF-8 in.
std::string RteHTMLEscape(const std::string& text);

// The font table's slot of a font name (letter case ignored), the font added when missing. A font
// already in the table is taken whatever its character set, so that a symbol font named again by a
// page or a replacement does not take a second slot.
int RteHTMLFontIndex(TTextHeader& header, const std::string& name);

// ---- symbol replacements ----------------------------------------------------------------------------------

// A character of a symbol font that the writer replaces by a text of its own.
struct TRteHTSymReplacement {
    int FontIndex = -1; // in the document being written; set at each WriteHeader
    std::string FontName;
    char32_t Char = 0;
    std::string Text;
};
extern std::vector<TRteHTSymReplacement> RteHTSymReplacements;
extern bool RteHTSymReplacementsUsed;
void RteAddHTSymReplacement(const std::string& fontName, char32_t ch, const std::string& text);

// ---- the writer -------------------------------------------------------------------------------------------

enum TRteHTMLWRTWritingHyperlink : std::uint8_t {
    whOFF,  // no link
    whData, // the visible text of a link is being written (into LinkBuffer)
    whLink  // the hidden target of the link is being read
};

class TRteHTMLWriter : public TRteTextWriter {
public:
    // Why an element was opened.
    enum ParStateKind : std::uint8_t { psNormal, psList, psListDef, psTabs, psTable, psBorder };
    // One open element of the paragraph steps.
    struct TParState {
        ParStateKind Kind = psNormal;
        TParagraph Par;      // the paragraph that opened it
        std::string Closing; // its closing text
        bool IsHeading = false;
        int SavedLevel = 0;
        TRteNumberStyleRec SavedListStyle{};
    };
    // The longest closing text of an element record.
    static constexpr std::size_t MaxClosing = 30;

    TRteHTMLWriter();
    ~TRteHTMLWriter() override;
    std::string ClassName() const override { return "TRteHTMLWriter"; }

    void Init() override;
    int WriteHeader(TStream& stream) override;
    int WriteFooter(TStream& stream) override;
    int WriteAttributes() override;
    int WriteChar(int count) override;
    int WriteLineEnd() override;
    int WriteParagraphEnd() override;
    int WriteParagraphStart() override;
    int WriteObject(int number, TRteObjectBase* object) override;
    int WriteFootnote(int number) override;

    // Writes the finished link: "<A HREF=...>", the buffered visible text, "</A>".
    void WriteHyperlinkData();

    // Element stack: 0, or 3 when no record could be made (nothing pushed).
    int PushParState(ParStateKind kind, const std::string& closing);
    // Restores the list level and style of the record and drops it; the caller wrote its closing.
    void PopParState();
    // Attribute stack: the closing texts of the character elements of the current run.
    int PushAttrState(const std::string& closing);
    // Writes the top closing text and drops it.
    void PopAttrState();
    // Writes and drops every closing text of the attribute stack.
    void CloseAttrStates();

    // ---- state ----
    std::vector<TParState> ParStack; // the top is the back
    std::vector<std::string> AttrStack;
    int ListDepth = 0; // open list elements
    int ListLevel = 0; // outline level of the innermost open list
    TRteNumberStyleRec ListStyle{};
    TRteHTMLWRTWritingHyperlink LinkState = whOFF;
    std::u32string LinkTarget;
    std::u32string LinkText;
    std::unique_ptr<TMemoryStream> LinkBuffer;
    TStream* SavedStream = nullptr;
    std::string AnchorName;
    int AnchorNumber = -1;

private:
    TTextHeader& H() const;
    TRteRTFTextIo* Io() const;
    THTMLStoreOptions Options() const;
    bool Use256() const;
    // "#RRGGBB" of a colour-table entry.
    std::string ColorHex(int index) const;
    // The text colour and the background colour index of an attribute.
    int TextColor(const TAttr& a) const;
    int BackColor(const TAttr& a) const;
    const TParState* Top() const { return ParStack.empty() ? nullptr : &ParStack.back(); }
    // Writes and pops the top element record.
    int CloseTop();
    // The replacement for a character of a font, nullptr when none.
    const TRteHTSymReplacement* SymReplacement(int font, char32_t ch) const;
    // Output goes to LinkBuffer (true) or back to the saved stream.
    void RedirectToLink(bool on);
    // Finishes a link that is open at a paragraph's end, a line break or the document's end.
    void FinishLink();

    // The paragraph steps (RteHTMLWriterPars.cpp).
    int StartCell(TParagraph* par);
    int StartListItem(TParagraph* par);
    int StartStyled(TParagraph* par);
    int EndCell(TParagraph* par);
    // The alignment word of a paragraph.
    static const char* AlignWord(const TParagraph& par);
    static bool ParIsEmpty(const TParagraph* par);
    // Whether the paragraph holds a horizontal rule, which a P element cannot hold.
    bool HoldsRule(const TParagraph* par) const;

    // The paragraph being written opened an element of its own, which its end closes.
    bool FParPushed = false;
};

} // namespace kx
