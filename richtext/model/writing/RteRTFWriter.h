// The RTF writer of the rich-text engine: the format "RTF" of the load and save layer, the
// clipboard's rich text and the editor control's "Data" property. It replaces the write steps of the
// shared walk (RteTextWriter.h) and emits the words that the engine's RTF reader understands, plus
// the engine's own words starting with "kx", inside "\*" groups where a foreign reader must skip
// them.
//
// The class is split over several sources by concern:
//   RteRTFWriter.cpp       state and group stack, document header, section words, header and
//                          footer texts, document end
//   RteRTFWriterPars.cpp   paragraph starts and ends, table rows and cells, borders, shading,
//                          numbering, tabs, indents and spacing
//   RteRTFWriterChars.cpp  characters with their escapes, character attributes with bookmarks,
//                          hyperlinks, hidden text, merge fields and automatic text, objects and
//                          footnotes
//
// Characters are written in the code page of their font: as "\'xx" when the code page holds them,
// else as "\uN?". Names written into the RTF (fonts, bookmarks, fields, tables, styles) are escaped
// so that they cannot break the group structure.
#pragma once

#include "richtext/model/store/RteTypes.h"
#include "richtext/model/writing/RteTextWriter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class TComponent;
struct TRteListEntry;
class TRteCustomStyleCollection;
class TRteObjectBase;
class TRteRTFTextIo;
struct TTextObj;

// Why a paragraph step opened a group.
enum ParStateKind : std::uint8_t { psNormal, psTabs, psTable, psBorder, psNumber, psKeepN };

// One open group of the paragraph steps with the paragraph properties in force inside it.
struct TRteRWLastPar {
    ParStateKind Kind = psNormal;
    TParagraph Par;
};

// How the engine writes embedded objects: as the objects themselves decide, in the engine's own
// form, in their RTF form, or in both.
enum TRteObjectWriteRTFModeGlobal : std::uint8_t {
    wobDependingOnObject,
    wobStandard,
    wobRTF,
    wobStandardAndRTF
};

// The object classes' side of writing RTF; every hook is optional. The object library sets them
// once at start-up.
struct TRteRtfWriterObjectHooks {
    // A field object that is not written whole gives its field name and mask and answers true.
    std::function<bool(TRteObjectBase& object, std::string& fieldName, std::string& fieldMask)> FieldCode;
    // The object's own write mode (0 only the engine's form, 1 only RTF, 2 both) and whether it is
    // marked as written whole. Unassigned: only the engine's form, not whole.
    std::function<void(TRteObjectBase& object, int& mode, bool& writtenWhole)> WriteMode;
    // Saves the object in the engine's form while entry is its text-object reference.
    std::function<void(TRteObjectBase& object, TTextObj& entry, TStream& stream)> Save;
    // Writes the object's own RTF to the stream; picture data go through hex (the writer's
    // WriteHexBuffer).
    std::function<void(TRteObjectBase& object, TStream& stream,
                       const std::function<int(const void* buffer, int count)>& hex)>
        WriteRTFCode;
};
extern TRteRtfWriterObjectHooks RteRtfWriterObjectHooks;

// Switches of the writer, false initially.
extern bool RteDontWriteRteRTFCode;      // no "\kxrtf" marks around RTF-code text
extern bool RteDontWriteZERozivStyleRTF; // no "\inspnt" and "\inaut" for unnamed insert points
// Asked at each paragraph end (not of table cells, not of the last paragraph): true joins the next
// paragraph's text to this one in the output.
class TRteRTFWriter;
extern std::function<bool(TComponent* control, TRteRTFWriter& writer, TParagraph* par)>
    RteWriterCheckEndOfPar;

class TRteRTFWriter : public TRteTextWriter {
public:
    TRteRTFWriter() = default;
    ~TRteRTFWriter() override = default;
    std::string ClassName() const override { return "TRteRTFWriter"; }

    void Init() override;
    int WriteHeader(TStream& stream) override;
    int WriteText(TStream& stream) override;
    int WriteFooter(TStream& stream) override;

    int WriteAttributes() override;
    int WriteChar(int count) override;
    int WriteLineEnd() override;
    int WriteParagraphEnd() override;
    int WriteParagraphStart() override;
    int WriteObject(int number, TRteObjectBase* object) override;
    int WriteFootnote(int number) override;

    // Forget that automatic text is on / that a border group is open; called right after "\plain"
    // and "\pard" are written.
    virtual void Plain() { AutoTextOn = false; }
    virtual void Pard() { BorderOpen = false; }

    int WriteBackgroundImage();
    void PushParState(ParStateKind kind);
    void PopParState();
    // Writes "}" for each open group while popping them all.
    void CloseAllDefinitions();

    // Appends the four border sides of a cell or paragraph with the style word s.
    void SaveBorderAttr(std::string& p, const char* s, bool cell, const TParagraph& par);
    // Appends the numbering group of the paragraph in the style.
    void SaveNumberStyle(std::string& p, const TParagraph& par, const TRteNumberStyleRec& style);
    // Closes an insert point's merge field when one is open and the current character is not
    // automatic text.
    bool WriteFieldEnd(std::string& p);
    // Closes the groups that RTF-code text opened and left open, where that text ends.
    void CloseRTFCodeGroups(std::string& p);
    // The steps of WriteAttributes: bookmark starts and ends, the character format, and the insert
    // points at the position (a named one as a merge field) with what follows them.
    void BookmarkWords(std::string& p, const TAttr& a);
    void CharacterWords(std::string& p, const TAttr& a, bool writeAll);
    int WriteInsertPoints();
    // A backslash before every backslash and brace; characters beyond ASCII (UTF-8 in) as the
    // document's code page or "\uN?".
    static std::string MakeStringRTFConform(const std::string& text);

    // ---- state
    // ---------------------------------------------------------------------------------------------
    struct TRowCell {
        TParBorder Border;
        std::uint8_t WidthShare = 0, StartShare = 0;
        std::int16_t SpaceBefore = 0, SpaceBetween = 0;
        int Background = 0;
        std::uint8_t Shading = 0;
        bool VertCenter = false, VertBottom = false;
        bool operator==(const TRowCell& o) const;
    };
    static constexpr int MaxRowCells = 50;

    std::vector<TRteRWLastPar> Stack; // the top is the back
    std::array<std::uint8_t, 256> ColorMap{};
    int WhiteColor = 0;
    std::array<TRowCell, MaxRowCells> RowCells{};
    int RowCellCount = 0;
    int RowWidth = 0;
    int LastTableId = 0;
    std::uint8_t LastShadeColor = 0;
    TRteNumberStyleRec LastNumberStyle{};
    bool HasLastNumberStyle = false;
    bool NumberOpen = false;
    bool StyleJustWritten = false;
    bool PrevHadStyle = false;
    bool KeepNOpen = false;
    bool BorderOpen = false;
    bool SuppressChars = false;
    bool ParEndSwallowed = false;
    bool LinkOpen = false;
    bool HiddenOpen = false;
    bool RTFCodeOpen = false;
    // Groups the RTF-code text written so far opened.
    int RTFCodeDepth = 0;
    bool FieldOpen = false;
    bool InsertPointPending = false;
    bool AutoTextOn = false;
    std::string BookmarkName;
    int FirstParNumber = -1;
    bool InHeaderFooter = false;
    int FootnotesWritten = 0;

private:
    TTextHeader& H() const;
    TRteRTFTextIo* Io() const;
    bool Use256() const;
    // A paragraph or character property is written: always once the header is written, or for a
    // paragraph without style, else only when the paragraph or attribute sets it itself.
    bool WriteAll(const TParagraph& par) const { return HeaderWritten || par.Style == 0; }
    bool ParElement(const TParagraph& par, TRteStyleElementPar e) const {
        return WriteAll(par) || par.LocalProps.Has(e);
    }
    int MapText(std::uint8_t color) const;
    int MapBackground(std::uint8_t color, std::uint8_t bk) const;
    // Pops down to and including the nearest record of the kind, appending "}" for each pop; the
    // bottom record only goes when it is of that kind.
    void PopDownTo(std::string& p, ParStateKind kind);
    bool HasKind(ParStateKind kind) const;
    TRteRWLastPar* Top() { return Stack.empty() ? nullptr : &Stack.back(); }
    // The code page characters of the font are written in.
    int FontCodePage(int font) const;
    void AppendText(std::string& out, const std::u32string& text, int codePage, bool escapeControls) const;

    void WriteFontTable(std::string& p);
    void WriteColorTable(std::string& p);
    void WritePageFormat(std::string& p);
    void WriteStyleSheet();
    // The name is a copy: the entry may add names to the list it comes from.
    void WriteStyleEntry(TRteCustomStyleCollection& collection, std::string name, int number);
    void WriteDocumentProperties();
    void WriteOutlineLevels();
    int WriteHeaderFooterTexts();

    void TabWords(std::string& p, const TParagraph& par) const;
    void BorderWords(std::string& p, const TParagraph& par, bool cell);
    void ShadingWords(std::string& p, const TParagraph& par, bool always);
    // The steps of WriteParagraphStart: the groups the paragraph no longer shares are closed and,
    // when none is left open, its own is opened (true then); the words that open the paragraph's
    // groups (page break, row definition, keep, border, shading, merge marks, tabs, numbering); the
    // format words (alignment, flags, indents, spacing, outline).
    bool CloseParagraphGroups(std::string& p, TParagraph* par);
    void ParagraphGroupWords(std::string& p, TParagraph* par, bool groupStarted);
    void ParagraphFormatWords(std::string& p, TParagraph* par);
    // The start of a table cell's row definition.
    void RowDefinition(std::string& p, TParagraph* cell);
    TRowCell CellRecord(TParagraph* cell) const;
    bool RowDiffers(TParagraph* first) const;
    void WriteNumbering(std::string& p, TParagraph* par, bool cell);
    // Closes the open numbering group when the paragraph's numbering style differs from it, or
    // always.
    void CloseChangedNumbering(std::string& p, TParagraph* par, bool always);

    int WriteObjectEntry(TTextObj& entry, TRteObjectBase& object);

    // The table definitions by number, and the one looked up last.
    std::unordered_map<int, const TRteListEntry*> FTableIndex;
    int FTableCacheId = -1;
    TRteTableDefData FTableCache{};
    std::string FTableCacheName;
};

} // namespace kx
