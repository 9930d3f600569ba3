// The document store of the rich-text engine: a doubly linked list of paragraphs, each owning a
// doubly linked list of lines with their characters and attributes, plus the page header, the lists
// and the settings of one document. It is the root of the engine's class chain; the levels above
// (loading and saving, layout and painting, input) fill its virtual slots. The store never lays
// itself out: every change marks the paragraph with paprMustReformat and the store calls
// ReformatText, which the layout level fills.
#pragma once

#include "richtext/model/CharacterAttr.h"
#include "richtext/model/RteList.h"
#include "richtext/model/RteTypes.h"
#include "richtext/model/TextHeader.h"

#include "platform/Color.h"
#include "platform/Geometry.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kx {

class TBitmap;
class TCanvas;
class TComponent;
class TRteObjectBase;
class TStream;
class TStringList;
struct TTextObj;

// One font of the font cache: widths per character (codes 0-256 in the table, others in the map),
// line height and base line; the layout level fills one entry per font.
struct TRteFontCacheEntry {
    std::int32_t Widths[257] = {};
    std::int32_t LineHeight = 0;
    std::int32_t Base = 0;
    TAttr Attr; // the attribute the entry was made for
    std::unordered_map<char32_t, std::int32_t> WideWidths;

    // The width of a character; a code point the layout has not measured takes the blank's width.
    std::int32_t CharWidth(char32_t c) const;
};

// One range of the progress gauge.
struct TRteRtfGaugeStack {
    std::int32_t EndValue = 0;
    std::int32_t Value = 0;      // current percentage
    std::int32_t Restrict = 100; // percent of this range given to the next nested range
    std::int32_t Steps = 0;
    std::int32_t LastStep = 0;
    float Factor = 0;             // percent per step
    std::int32_t Granularity = 0; // steps between reports
};

using TRteSetGaugeValueEvent = std::function<void(TComponent* sender, int value)>;
using TRteSetStatusStringEvent = std::function<void(TComponent* sender, TRteStatusItemCont typ,
                                                    const std::string& text, const std::string& value)>;
using TRteErrorEvent = std::function<void(TComponent* sender, TRteError error)>;
using TRteUndoKindChangedEvent = std::function<void(TComponent* sender, TRteUndoKind kind)>;

class TRteRTFText {
public:
    // owner: the editor control, the Sender of the engine's events; may be nil.
    explicit TRteRTFText(TComponent* owner = nullptr);
    TRteRTFText(const TRteRTFText&) = delete;
    TRteRTFText& operator=(const TRteRTFText&) = delete;
    virtual ~TRteRTFText();

    // ---- slots the levels above fill -------------------------------------------------------------------
    virtual int DrawBackgr(TCanvas& canvas, const TRect& rect, int x, int y, TParagraph* par, TLine* line);
    virtual bool ReadChar(TAttr& attr, char32_t& ch, TParagraph*& par);
    virtual bool WriteChar(TAttr& attr, char32_t ch, TParagraph*& par);
    virtual std::string GetNumberText(TParagraph* par);
    virtual void ReformatText(bool all);
    virtual void ReformatAll() {}
    virtual void Repaint() {}
    // Empties the document to one empty paragraph and resets lists, header and caches.
    virtual void Clear();
    virtual std::string LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    virtual void SaveSelectionToStream(TStream& stream);
    virtual int DeleteSelection() { return 0; }
    virtual void UpdatePageInfo(bool /*changed*/) {}
    virtual void SetThisViewPort(bool /*on*/) {}
    virtual void UpdateObject(TRteObjectBase* /*object*/) {}
    virtual void SelectTextObject(TTextObj* /*entry*/) {}
    virtual void TxtObjSelect(int /*number*/, bool /*select*/, bool /*show*/) {}
    virtual int UpdateObjectBoundScreen(TRteObjectBase* /*object*/) { return 0; }
    virtual int UpdateObjectBoundCanvas(TRteObjectBase* /*object*/) { return 0; }
    // Reports one status item to SetStatusString.
    virtual void UpdateStatus(TRteStatusItemCont item);

    // ---- allocation and freeing ------------------------------------------------------------------------
    TParagraph* MakeNewPar();
    TLine* MakeNewLine();
    void MakeNewChars(TLine* line, int n);
    void MakeNewAttrs(TLine* line, int n);
    // A line with room for n characters (capacity n + 4, at least 8), linked after the given line;
    // the argument then points to the new line.
    void NewLine(TLine*& line, int n);
    // Resizes a line's buffers to n rounded up to even; false for a nil line.
    bool ReAllocLine(TLine* line, int n);
    // A paragraph with one line for n characters, linked after the given one (taking over its
    // format) or standing alone; the argument then points to the new paragraph.
    void NewParagraph(TParagraph*& par, int n);
    void CopyParData(TParagraph* dest, TParagraph* source, TLine* line, TRteRTFText* engine);
    void DestroyLineData(TLine* line);
    void FreeParagraphExtraData(TParagraph* par);
    void FreeParagraphData(TParagraph*& par);
    // Frees the paragraph with its lines and relinks its neighbours; the argument moves on to the
    // following paragraph.
    void FreeParagraph(TParagraph*& par);
    // Frees the paragraph and all paragraphs after it.
    void DestroyPar(TParagraph* par);
    void DelLine(TParagraph* par, TLine* line);
    // Appends characters with one attribute to a line, growing it; what the line cannot hold
    // continues in further lines of the same paragraph. The argument ends on the last line written.
    void AppendToLine(TParagraph* par, TLine*& line, std::u32string_view text, const TAttr& attr);
    void MarkForReformat(TParagraph* par);

    // ---- positions and counts -------------------------------------------------------------------------
    int GetCPPosition() const;
    void SetCPPosition(int n);
    bool Eof() const;
    bool Bof() const;
    void UnReadChar();
    int Count_Par(TParagraph* from, TParagraph* to) const;
    int Count_Char(TParagraph* par) const;
    TLine* Get_LastLine(TParagraph* par) const;
    int GetParLength(TParagraph* par) const;
    int GetParLen(int n) const;
    int GetParCount() const;
    int GetLineCount() const;
    int GetWordCount() const;
    int GetPageCount() const;
    bool IsLastPage(int page);
    bool Empty() const;
    int GetPar(int n, char32_t* buf, int max) const;
    int GetTextAt(TParagraph* par, int pos, int count, char32_t* buf) const;
    TParagraph* GetParagraph(int n) const;

    // ---- memory format ----------------------------------------------------------------------------------
    void SetMemoryFormat(TRteMemoryFormat format);
    bool IsRich() const { return FHeader->RichMode; }

    // ---- gauge, status, errors ----------------------------------------------------------------------------
    int RteGaugeIn(int steps);
    void RteGaugeInc(int step);
    void RteGaugeOut();
    void RteGaugeReset();
    void RteGaugeRestrictSub(int percent);
    const std::vector<TRteRtfGaugeStack>& GaugeStack() const { return FGauge; }
    void Error(TRteError e);

    // ---- font cache and units ----------------------------------------------------------------------------
    void SetFontCache(int n);
    void ClearFontCache();
    TRteFontCacheEntry& FontCacheEntry() { return FFontCache[std::size_t(FontCacheCurrent)]; }
    int FontCacheCount() const { return int(FFontCache.size()); }
    int ScreenToTwip(int n) const;
    int TwipToScreen(int n) const;

    void InitOutlineStyles();
    // Frees tab slots that no paragraph of the text uses; called when the tab table is full.
    void DoCheckTabs();

    TTextHeader* Header() const { return FHeader.get(); }
    TComponent* Owner() const { return FOwner; }

    // ---- text
    // ------------------------------------------------------------------------------------------------
    TParagraph* FirstPar = nullptr;
    TParagraph* CPPar = nullptr;
    TLine* CPLine = nullptr;
    int CPPos = 0;
    TParagraph* SelPar1 = nullptr;
    TLine* SelLine1 = nullptr;
    int SelPos1 = 0;
    TParagraph* SelPar2 = nullptr;
    TLine* SelLine2 = nullptr;
    int SelPos2 = 0;
    bool SelReversed = false;
    std::uint8_t SelMode = 0;
    int SelValue = 0;
    TAttr ActAttr;
    TAttr InsertAttr;
    TAttr DefaultAttr; // the attribute of a cleared text
    int DefaultLineHeight = 16;
    bool BulkDelete = false;
    bool NoBorderInherit = false; // one-shot: the next NewParagraph takes no border

    // ---- options
    // ----------------------------------------------------------------------------------------------
    bool Inserting = true;
    bool ProtectedProp = false;
    TRteEditOptions EditOptions;
    bool Use256Colors = false;

    // ---- lists
    // ------------------------------------------------------------------------------------------------
    std::unique_ptr<TRteList> TableList;       // table definitions (12-byte data)
    std::unique_ptr<TRteList> InsertPointList; // merge fields (8-byte data)
    std::unique_ptr<TRteNumberStyleList> NumberStyles;
    std::unique_ptr<TStringList> BookmarkLabels;
    std::unique_ptr<TBitmap> BackgroundBitmap;

    // ---- the special attribute sets ----------------------------------------------------------------------
    std::unique_ptr<TCharacterAttr> InsertPointAttr, HiddenTextAttr, AutomaticTextAttr, HyperlinkTextAttr,
        ProtectedTextAttr, BookmarkTextAttr, FieldObjectTextAttr;

    // Outline styles of levels 1-9 (index 0 unused) and their indents.
    std::array<TRteNumberStyleRec, 10> OutlineStyles{};
    std::array<int, 10> OutlineIndents{};

    // ---- units and layout values ------------------------------------------------------------------------
    int ScreenPPI = 96;
    bool TwipsMode = false;
    int TwipsRes = 1440;
    int CursorX = 0, CursorY = 0; // kept by the layout level
    int MergeCommandHeight = 283; // twips
    int MergeCommandFontSize = 11;
    int MergeCommandIndent = -360;
    bool DrawObjectBackground = false; // objects paint their background through DrawBackgr
    TColor BackgroundColor = clWhite;
    std::string LastFileName;
    int MaxUndoBytes = 1000000;

    // ---- flags
    // ------------------------------------------------------------------------------------------------
    bool ExtendedEngine = false;
    bool Busy = false;
    bool Restoring = false;     // Clear keeps the header and the undo list
    bool KeepPageTexts = false; // Clear keeps the header and footer texts and the font names
    TRteWorkOnOptions WorkOn = rteBody;
    bool NoGauge = false;
    bool KeepFontCache = false;
    bool PlainCopy = false; // the memory format as the store keeps it: true when plain
    bool PageCountValid = false;
    int CachedPageCount = 0;
    int FontCacheCurrent = 0;
    int FontCacheUsed = 0;

    // ---- events
    // -----------------------------------------------------------------------------------------------
    TRteSetGaugeValueEvent SetGaugeValueEvent;
    TRteSetStatusStringEvent SetStatusString;
    TRteErrorEvent OnError;
    TRteUndoKindChangedEvent UNDOKindChanged;

private:
    bool Make_RichText();
    void Make_PlainText();
    void ForgetParagraph(TParagraph* par);
    void ForgetLine(TLine* line, TParagraph* par);
    void FreeLine(TLine* line);
    void GaugeEvent(int value);

    TComponent* FOwner = nullptr;
    std::unique_ptr<TTextHeader> FHeader;
    std::vector<TRteFontCacheEntry> FFontCache;
    std::vector<TRteRtfGaugeStack> FGauge;
};

} // namespace kx
