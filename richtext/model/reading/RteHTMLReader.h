// The HTML reader of the rich-text engine: the format "HTML" of the load layer. A single pass over
// the page with a fixed table of 42 known tags: text runs become characters with the current
// attribute, block tags make paragraphs, B, U, I, FONT and their kind change the attribute, lists
// become indented and numbered paragraphs, tables table-cell paragraphs with width shares, links
// visible text with afsHyperLink followed by the target as hidden text (the form the writers
// expect), IMG, INPUT, TEXTAREA and SELECT embedded objects that read their own tags, and comments,
// unknown tags and unknown entities footnotes, tag fields or nothing, as HTMLStoreComment says.
//
// The page is decoded first (RteHTMLCharset.h): the store keeps code points. A NUL ends the page.
// The reader is bounded: tag names, attribute slots and values are cut, list levels and table
// columns have fixed limits, the objects, footnotes and bookmarks one page may make are counted,
// and every table's column count comes from one pass over the page made before the first table.
//
// The sources:
//   RteHTMLReader.cpp        tables, the parse loop, tags and their attributes, comments, entities,
//                            characters and paragraphs
//   RteHTMLReaderTags.cpp    what each known tag does: head, body, text blocks, headings, links,
//                            alignment, character styles, fonts and colours, lists, objects
//   RteHTMLReaderTables.cpp  tables: the column pre-scan, rows, cells, spans and widths
#pragma once

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/reading/RteTextReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class TGraphic;
class TRteRTFTextIo;

// ---- tables -----------------------------------------------------------------------------------------------

enum THTDefTyp : std::uint8_t {
    htdDefs,
    htdPar,
    htdNewLine,
    htdImage,
    htdAnchor,
    htdAlign,
    htdAttr,
    htdTable,
    htdList,
    htdComment,
    htdSpecial,
    htdIgnore,
    htdHTML
};

// One known tag: its name (NUL-padded; "justified" fills the field), kind and two parameters.
struct TRteHTSym {
    char Name[9] = {};
    THTDefTyp Kind = htdDefs;
    std::uint8_t P1 = 0;
    std::uint8_t P2 = 0;
};

// The tag table, built once with exactly its 42 rows.
class TRteHTSymTable {
public:
    static constexpr int HTSymCount = 42;
    // Adds a row; a 43rd raises "HTSymCount too small".
    void Add(const char* name, THTDefTyp kind, int p1, int p2);
    int Count() const { return FCount; }
    const TRteHTSym& operator[](int i) const { return FRows[std::size_t(i)]; }
    // The row of a name, compared with its whole field; ignoring case or exactly.
    const TRteHTSym* Find(const std::string& name, bool ignoreCase) const;

private:
    std::array<TRteHTSym, HTSymCount> FRows{};
    int FCount = 0;
};
const TRteHTSymTable& rgsymHT();

// How a heading level (and, in the seventh row, preformatted text) looks.
struct TRteHTStyle {
    const char* Name;
    const char* FontName; // empty: the current font
    int Size;
    TWrtStyles Style;
    TParAlign Align;
    int SpaceBefore, SpaceAfter, IndentFirst, IndentLeft;
    const char* NextName;
};
extern const std::array<TRteHTStyle, 7> HTStyle;

// The sixteen colour names and their values (white is 254,254,254).
struct TRteHTColorName {
    const char* Name;
    std::uint8_t Red, Green, Blue;
};
extern const std::array<TRteHTColorName, 16> RteHTColorNames;

// When true, list items and list ends make a new paragraph even when the current one is empty.
extern bool RteReadAllNewHTPar;

// ---- the reader -------------------------------------------------------------------------------------------

class TRteHTMLReader : public TRteTextReader, public TRteHTMLObjectReader {
public:
    // Bounds of one page.
    static constexpr int MaxTagName = 20;
    static constexpr int AttrSlots = 21;
    static constexpr int FilledSlots = 11;
    static constexpr int MaxAttrText = 127;
    static constexpr int MaxListLevel = 15;
    static constexpr int MaxColumn = 100;
    static constexpr int MaxColumnSpan = 16;   // a cell's span is kept in four bits
    static constexpr int MaxObjects = 16384;   // objects and tag fields a page may make
    static constexpr int MaxFootnotes = 16384; // comments kept as footnotes
    static constexpr int MaxBookmarks = 65535; // bookmark positions fit the attribute's reference

    // The state of one list level (0 to 15).
    struct TListRecord {
        std::uint8_t Kind = 0; // a TRteNumberStyle; 0 for DIV
        std::uint32_t Value = 0;
        int Indent = 0;
        int FirstIndent = 0;
        TTabSet Tabs = 0;
    };

    TRteHTMLReader();
    ~TRteHTMLReader() override;
    std::string ClassName() const override { return "TRteHTMLReader"; }

    void PrintChar(int ch) override;
    int Parse(TStream& stream, TParagraph*& firstPar) override;
    // The value of the current tag's attribute named name (ignoring case); nullptr when none.
    void* GetPar(const char* name) override;
    // The picture of a page's BODY background: the editor's OnHTMLBitmapRequest, else a bitmap file
    // (as named, or in HTMLFilePath); empty when none loads.
    virtual void LoadBitmap(std::unique_ptr<TGraphic>& graphic, const std::string& name);

    // What objects ask while they read their tags.
    const char* TagParam(const std::string& name) const override;
    void SetVerbatim(bool on) override { Verbatim = on; }

    void GetNewParagraph();
    void PushState();
    void PopState();
    void ReadHTCode();
    void ReadSpecial();
    // Reads a comment after "<!--"; false with shcOFF (nothing kept), else its text from "<!--".
    bool ReadHTComment(std::string& text);
    void CheckTable();
    // The digits up to the first blank after leading blanks; other characters are skipped; the
    // default without a digit ("50%" gives 50, "-2" gives 2).
    static int ReadInteger(const std::string& text, int defaultValue);

    // ---- state ----
    std::string TagName;
    std::array<std::string, AttrSlots> AttrNames;
    std::array<std::string, AttrSlots> AttrValues;
    std::string TagText;
    bool IgnoreText = false;
    bool InTitle = false;
    TRteObject* CurObject = nullptr;
    bool ObjectReadsChars = false;
    int PendingBlanks = 0;
    bool AtParStart = true;
    bool SkipNextBreak = false;
    bool ReuseParagraph = false;
    bool NewParAfterHeading = false;
    bool ParInItem = false;
    bool RestoreParProps = false;
    TAttr SavedAttr;
    TParagraph SavedPar;
    std::vector<TAttr> StateStack;
    int BaseSizeClass = 3;
    int ListLevel = 0;
    int ListIndent = 0;
    std::array<TListRecord, MaxListLevel + 1> ListRecords{};
    bool InTable = false;
    bool NestedTable = false;
    int TableColumns = 0;
    int ColumnIndex = 0;
    int ColumnShare = 0;
    int RunningStart = 0;
    std::array<int, MaxColumn + 1> RowSpans{};
    bool TableBorder = false;
    int TableColor = 0;
    bool WidthSeen = false;
    std::string HrefText;
    std::string NameText;
    int CommentCount = 0;

private:
    // The steps of Parse.
    void ResetPageState();
    void ReadPage();
    void TakeChar(int ch, int previous);

    // ---- the decoded page ----
    int Next(); // the next code point, -1 at the end
    int Peek(int ahead) const;
    std::u32string FText;
    std::size_t FPos = 0;
    std::int64_t FStreamEnd = 0; // where the stream stands after the parse

    // ---- helpers of the steps ----
    TRteRTFTextIo* Io() const;
    bool LineHoldsText() const;
    bool LineHasChars() const;
    // Stores a line break (character 10) directly, unless characters go elsewhere.
    void LineBreak();
    // Stores an object character for the entry; through PrintAChar (also while text is ignored) or
    // PrintChar.
    void ObjectChar(const TTextObj& entry, bool always);
    // Stores a footnote character for a new footnote holding text; false when none was made.
    bool FootnoteChar(const std::string& text, bool hidden);
    // A tag field with the code and tag (with shcField).
    void TagField(const std::string& code, const std::string& tag, bool closing);
    // The attribute value of the current tag, nullptr when the tag has none of that name.
    const std::string* Attr(const char* name) const;
    // The "ALIGN" rule of the text-block tags; fallback is used without a value.
    void ApplyAlign(TParagraph* par, bool hasFallback, TParAlign fallback);
    // The colour of a "#RRGGBB" or name value, false for anything else.
    static bool ParseColor(const std::string& value, TColor& color);
    int ColorIndex(TColor color) const;
    // The font table's slot of a font name, the font added when missing.
    int FontIndex(const std::string& name) const;
    // Adds the object to the text and makes the text its engine.
    TTextObj* AddObject(TRteObject* object);

    // ---- the tags (RteHTMLReaderTags.cpp) ----
    void DoTag(const TRteHTSym& row, bool closing);
    void DoDefs(const TRteHTSym& row, bool closing);
    void DoPar(const TRteHTSym& row, bool closing);
    void DoHeading(int level, bool closing);
    void DoAnchor(bool closing);
    void DoAttr(const TRteHTSym& row, bool closing);
    void DoFont();
    void DoList(const TRteHTSym& row, bool closing);
    void DoNewLine();
    void DoRule();
    void DoObjectTag(const std::string& name);

    // ---- tables (RteHTMLReaderTables.cpp) ----
    void DoTable(const TRteHTSym& row, bool closing);
    void TableStart();
    void TableEnd();
    void RowStart();
    void RowEnd();
    void CellStart(bool header);
    // A new empty cell completing a row; covered gives it the covered cell's span and borders.
    void EmptyCell(bool covered);
    // Completes the row up to TableColumns with covered and empty cells.
    void CompleteRow();
    // The column count and nesting of each table, by the position of its "<table" tag.
    struct TTableScan {
        int Columns = 0;
        bool Nested = false;
    };
    void ScanTables();
    bool FTablesScanned = false;
    std::unordered_map<std::size_t, TTableScan> FTableScans;
    std::size_t FTagStart = 0; // position of the current tag's "<"
    // Cells made to complete rows, at most the page's length plus MaxFillExtra.
    std::size_t FFillCells = 0;
    static constexpr std::size_t MaxFillExtra = 4096;

    // ---- counts and lookups ----
    int FObjects = 0;
    int FFootnotes = 0;
    std::unordered_map<std::string, int> FBookmarks; // bookmark name to its position
    bool FBookmarksLoaded = false;
    std::string FTagAsWritten; // the tag's name as written, for tag fields
};

} // namespace kx
