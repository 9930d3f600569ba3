// The rich-text control's attribute facade (its CurrAttr): the attributes of the cursor paragraph
// and of the writing attribute as properties. Reading a property gives the current value; setting
// one records a pending change and applies it to the selection (or the cursor paragraph and the
// writing attribute) through the editing engine. Between BeginUpdate and the matching EndUpdate
// setters only collect their changes, which the outermost EndUpdate applies in one step.
//
// The facade also keeps a linked toolbar and ruler in step with the cursor (ParagraphUpdate,
// CharUpdate, which the control calls when the cursor or the attributes change) and fires the
// control's OnParagraphAttrChange and OnCharacterAttrChange.
//
// Colours are colour-table numbers. With the engine's 256 colours a character's colour and
// background and a paragraph's colour are whole bytes; otherwise a character's colour is the low
// and its background the high four bits of one byte, and a paragraph's colour the high four bits.
//
// The class is split over two sources:
//   RteSetModeControl.cpp        the properties, applying, tabs, borders, numbering, tables, colours
//   RteSetModeControlUpdate.cpp  the paragraph and character updates with the toolbar's icons
#pragma once

#include "richtext/view/input/RteParChanges.h"

#include "richtext/model/store/RteTypes.h"
#include "richtext/model/store/TextHeader.h"

#include "platform/core/Exception.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsObjects.h"

#include <array>
#include <cstdint>
#include <string>

namespace kx {

class TComponent;
class TRteBasicRulerType;
class TRteCustomRichText;
class TRteCustomToolCtrl;
class TRteRTFTextInput;

// Raised by ColorToNr when the colour table is full.
KX_DECLARE_EXCEPTION(EInvalidRteColor, Exception)

// The vertical place of a table cell's text.
enum TParVertAlign : std::uint8_t { paralVertTop, paralVertCenter, paralVertBottom };

class TRteSetModeControl {
public:
    TRteSetModeControl() = default;
    TRteSetModeControl(const TRteSetModeControl&) = delete;
    TRteSetModeControl& operator=(const TRteSetModeControl&) = delete;
    ~TRteSetModeControl() = default;

    // ---- links ----------------------------------------------------------------------------------
    void SetControl(TRteCustomRichText* control) { FControl = control; }
    TRteCustomRichText* Control() const { return FControl; }
    void SetEngine(TRteRTFTextInput* engine) { FEngine = engine; }
    TRteRTFTextInput* Engine() const { return FEngine; }
    void SetToolBar(TRteCustomToolCtrl* toolbar) { FToolBar = toolbar; }
    TRteCustomToolCtrl* ToolBar() const { return FToolBar; }
    void SetRuler(TRteBasicRulerType* ruler) { FRuler = ruler; }
    TRteBasicRulerType* Ruler() const { return FRuler; }
    void SetVRuler(TRteBasicRulerType* ruler) { FVRuler = ruler; }
    TRteBasicRulerType* VRuler() const { return FVRuler; }

    // ---- applying --------------------------------------------------------------------------------
    int BeginUpdate() { return ++FUpdateCount; }
    // The outermost end applies what the setters collected.
    int EndUpdate();
    void ApplyChanges();
    // The cached values are stale: the next updates run in full.
    void ForceUpdate() { FForcePar = FForceChar = true; }
    // The toolbar, ruler and events follow the cursor paragraph, and the writing attribute.
    void ParagraphUpdate(TComponent* sender);
    void CharUpdate(TComponent* sender);
    // Copies a paragraph and an attribute (nil: skipped) as the current values, telling nobody.
    void QuickUpdate(const TParagraph* par, const TAttr* attr);
    // The copyable values of another facade, applied in one step.
    void Assign(TRteSetModeControl& source);
    // Whether the control reported a selection (its edit state).
    bool Selected() const { return FSelected; }
    void SetSelected(bool on) { FSelected = on; }
    // A ruler repaint the control asked for; the next paragraph update carries it out.
    bool RulerRefreshPending = false;

    // ---- paragraph properties ----------------------------------------------------------------------
    int GetIndentLeft() const { return FCurrPar.IndentLeft; }
    void SetIndentLeft(int twips);
    int GetIndentRight() const { return FCurrPar.IndentRight; }
    void SetIndentRight(int twips);
    int GetIndentFirst() const { return FCurrPar.IndentFirst; }
    void SetIndentFirst(int twips);
    int GetSpaceBefore() const { return FCurrPar.SpaceBefore; }
    void SetSpaceBefore(int twips);
    int GetSpaceAfter() const { return FCurrPar.SpaceAfter; }
    void SetSpaceAfter(int twips);
    int GetSpaceBetween() const { return FCurrPar.SpaceBetween; }
    void SetSpaceBetween(int twips);
    bool GetMultSpaceBetween() const { return FCurrPar.Props.Has(paprMultSpacing); }
    void SetMultSpaceBetween(bool on);
    TParAlign GetAlign() const { return FCurrPar.Align; }
    void SetAlign(TParAlign align);
    TParVertAlign GetVertAlign() const;
    void SetVertAlign(TParVertAlign align);
    int GetParColor() const;
    void SetParColor(int colour);
    int GetParShading() const { return FCurrPar.Shading; }
    void SetParShading(int percent);
    std::uint32_t GetParId() const { return FCurrPar.ParID; }
    void SetParId(std::uint32_t id);
    std::string GetStyleName() const;
    void SetStyleName(const std::string& name);
    bool GetParProtect() const { return FCurrPar.Props.Has(parIsProtected); }
    void SetParProtect(bool on);
    bool GetParKeep() const { return FCurrPar.Props.Has(paprKeep); }
    void SetParKeep(bool on);
    bool GetParKeepNext() const { return FCurrPar.Props.Has(paprKeepN); }
    void SetParKeepNext(bool on);
    void HidePar(bool hide);
    void SetNoWordWrapInPar(bool on);
    int GetOutlineLevel() const { return FCurrPar.NumberLevel & 0x0F; }
    void SetOutlineLevel(int level);
    void IncOutlineLevel();
    void DecOutlineLevel();
    bool GetOutlineMode() const { return FCurrPar.Props.Has(paprIsOutline); }
    void SetOutlineMode(bool on);
    int GetCurrNumberStyle() const { return FCurrPar.NumberStyle; }
    void SetCurrNumberStyle(int style);
    int GetLineWidth() const { return FCurrPar.Border.Width; }
    void SetLineWidth(int width);
    TBorderTypes GetLineStyle() const { return FCurrPar.Border.Kind; }
    void SetLineStyle(TBorderTypes style);
    TParBorder GetBorderProp() const { return FCurrPar.Border; }
    void SetBorderProp(const TParBorder& border);
    bool GetLineVisible(TRteBrdLine line);
    void SetLineVisible(TRteBrdLine line, bool visible);
    int GetLineColor(TRteBrdLine line);
    void SetLineColor(TRteBrdLine line, int colour);

    // ---- character properties (the writing attribute) ---------------------------------------------
    int GetFontNr() const;
    void SetFontNr(int font);
    // Empty for a font number above 98.
    std::string GetFontName() const;
    void SetFontName(const std::string& name);
    // DefaultFontSize for a size of 0.
    int GetSize() const;
    void SetSize(int size);
    void IncSize(int n);
    void DecSize(int n);
    int GetColor() const;
    void SetColor(int colour);
    int GetBKColor() const;
    void SetBKColor(int colour);
    TWrtStyles GetStyle() const;
    void SetStyle(TWrtStyles style);
    void AddStyle(TWrtStyles style);
    void DeleteStyle(TWrtStyles style);
    // Bold, italic, underline and strike-out as the font's styles give them.
    void SetFontStyle(TFontStyles styles);
    // The font with its character set in the header's font table.
    void SetFontCharset(const std::string& name, int charset);

    // ---- tab stops ----------------------------------------------------------------------------------
    // The header's stops set in the cursor paragraph, in position order; 1-based, out of range
    // position 0 and kind tkAll.
    int GetTabCount();
    int GetTabPosition(int n);
    TTabKind GetTabKind(int n);
    void AddTab(int position, TTabKind kind);
    void DeleteTab(int position, TTabKind kind);
    void ClearAllTabs();

    // ---- numbering ------------------------------------------------------------------------------------
    void SetOutlineStyle(TRteNumberStyle style);
    TRteNumberStyle GetOutlineStyle() const;
    // A numbering style (texts cut to 29 characters) in the engine's list; its number.
    int AddNumberStyle(TRteNumberStyle type, const std::string& textBefore, const std::string& textAfter,
                       int font, int indent);
    void SetNumberStyle(TRteNumberStyle type, const std::string& textBefore, const std::string& textAfter,
                        int font, int indent);
    TRteNumberStyleRec GetNumberStyle(int n) const;
    TRteNumberStyleRec GetOutlineStyles(int level) const;

    // ---- tables ---------------------------------------------------------------------------------------
    std::string GetCellName() const;
    void SetCellName(const std::string& name);
    std::string GetCellCommand() const;
    void SetCellCommand(const std::string& command);
    std::uint32_t GetCellFormat() const;
    void SetCellFormat(std::uint32_t format);
    void SetTableLeftRight(int left, int right);
    // False outside a table.
    bool GetTableLeftRight(int& left, int& right) const;
    void MergeTable(const std::string& name, int left, int right);
    void SetCellBorders(TThreeState left, TThreeState top, TThreeState right, TThreeState bottom,
                        TThreeState inner);
    // Closes the cursor's row at the bottom and starts a new table after it; false outside a table
    // or at its end.
    bool SplitTable();

    // ---- whole text and colours -------------------------------------------------------------------------
    // Every paragraph of the style number (negative: all) in the font and size, without styles,
    // colours and paragraph format.
    void ClearAttributes(int font, int size, int styleNumber);
    TColor NrToColor(int index) const;
    // The colour's number in the colour table, added when new; a full table gives -1, or raises
    // EInvalidRteColor with fail.
    int ColorToNr(TColor colour, bool fail);

private:
    bool Use256() const;
    void ChangePar(TRteChangeParOneTyp change);
    void ChangeChar(TAttrWhat change);
    void FillBorders();
    void FillTabs();
    void ApplyTabs(bool remove, bool always);
    void UpdateParagraphIcons(bool inCell);
    void UpdateCharIcons();
    // The toolbar's icons as the control keeps them.
    void IconCheck(int group, int number, bool checked);
    void IconEnable(int group, int number, bool enabled);
    void Selection(int kind, const std::string& text, int value);

    // The current values (QuickUpdate keeps them without telling anyone), and the values the
    // toolbar, ruler and events were last given, which the updates compare with.
    TAttr FCurrAttr;
    TParagraph FCurrPar;
    TAttr FShownAttr;
    TParagraph FShownPar;
    TParagraph* FCachedCellPar = nullptr;
    int FUpdateCount = 0;
    bool FApplying = false;
    TRteExtParOptions FBorders{};
    TAttr FPendingAttr;
    TParagraph FPendingPar;
    TRteChangeParTyp FParChanges;
    TAttrWhatSet FCharChanges;
    bool FBordersValid = false;
    std::array<int, RteTabSlots> FTabs{};
    int FTabCount = 0;
    bool FTabsValid = false;
    bool FForcePar = true, FForceChar = true;
    bool FLastParWasCell = false;
    bool FSelected = false;
    TRteRTFTextInput* FEngine = nullptr;
    TRteCustomToolCtrl* FToolBar = nullptr;
    TRteBasicRulerType* FRuler = nullptr;
    TRteBasicRulerType* FVRuler = nullptr;
    TRteCustomRichText* FControl = nullptr;
    TTabSet FShownTabs = 0;
};

} // namespace kx
