// The rich-text control that forms place: the editor control with the document's life cycle
// (clearing with an optional template, loading and saving files with the last file name kept),
// the page size, scroll bars outside the control that mirror its scrolling, the Tab key's new
// table row, and paragraph and line access.
#pragma once

#include "richtext/view/RteCustomRtfEdit.h"

#include <QPointer>
#include <QScrollBar>

#include <array>
#include <cstdint>

namespace kx {

class TRteCustomTextReader;
class TRteCustomTextWriter;
class TRteCustomToolCtrl;
class TRteSetModeControl;

class TRteCustomRichText : public TRteCustomRtfEdit {
    Q_OBJECT
public:
    explicit TRteCustomRichText(TComponent* owner = nullptr);
    ~TRteCustomRichText() override;

    // Empty document, cursor at 0, no last file name, the template loaded when it exists; not
    // modified afterwards.
    void Clear() override;
    void LoadFromStream(TStream& stream) override;
    void LoadFromStreamWithReader(TStream& stream, TRteCustomTextReader* reader);
    // Text that flows between edit boxes; true when it overflows this box.
    bool LoadFlowTextFromStream(TStream& stream);
    virtual void LoadFromFile(const std::string& name);
    virtual void SaveToFile(const std::string& name);
    virtual void SaveSelectionToStream(TStream& stream);
    void SaveSelectionToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    void SaveToStreamWithWriter(TStream& stream, TRteCustomTextWriter* writer);
    void Loaded() override;

    // The finder of find and replace. The control owns the one it makes; SetFinder frees that one
    // and installs the given finder, which the control never frees.
    TRteTextFinder* Finder() const { return FFinder; }
    bool OwnsFinder() const { return FOwnedFinder != nullptr; }
    void SetFinder(TRteTextFinder* finder);

    std::string GetLastFilename() const;
    void SetLastFilename(const std::string& name);
    std::string GetInitialDir() const { return InitialDir; }
    void SetInitialDir(const std::string& dir) { InitialDir = dir; }
    std::string InitialDir;
    std::string TemplateFileName;
    TRteNotifyEventCtl OnChangeLastFilename;
    TRteNotifyEventCtl StartSpellCheck;
    TRteNotifyAttrEvent OnParagraphAttrChange, OnCharacterAttrChange;
    bool HiddenTextState = false;
    bool InsertGraphicAsLink = false;
    std::string LastSearchText;
    bool SearchBackwards = false;
    bool LoadDialogOpen = false;
    // The toolbar's disabled and checked icons, 32 per mask.
    std::array<std::uint32_t, 16> DisabledIcons{}, CheckedIcons{};
    TColor HighLightColor() const { return Memo()->HighLightColor; }
    void SetHighLightColor(TColor c) { Memo()->HighLightColor = c; }
    TColor HighLightTextColor() const { return Memo()->HighLightTextColor; }
    void SetHighLightTextColor(TColor c) { Memo()->HighLightTextColor = c; }

    // Margins and page size in twips; -1000 keeps a value.
    virtual void Set_PageSize(int left, int right, int top, int bottom, int width, int height);
    void SetZooming(int value) override;
    void SetResizing(int value) override;
    void SetFitToWindowHorz(bool on) override;
    void ResizeWin() override;

    // ---- scroll bars outside the control ----------------------------------------------------------------
    QScrollBar* ExternVerScrollBar() const { return FExternV.data(); }
    QScrollBar* ExternHorScrollBar() const { return FExternH.data(); }
    void SetVScroll(QScrollBar* bar);
    void SetHScroll(QScrollBar* bar);
    // The outside bars' scroll handlers: a scroll code and the bar's position.
    void VNowScroll(int code, int position);
    void HNowScroll(int code, int position);
    bool DoSetHScrollRange() override;
    bool DoSetVScrollRange() override;

    // ---- messages and keys ------------------------------------------------------------------------------
    void WMSetFocus() override;
    void WMMove() override;
    void WMVScroll(int code, int position) override;
    void WMUpdateRequest() override;
    // Tab in the last cell of a table's last row adds a row when the edit options ask for it.
    void KeyDown(int& key, TShiftState shift) override;
    // Lets the application handle its pending events while mouse input does not act on the control.
    void ProcessEvents();

    // ---- paragraph and line access
    // --------------------------------------------------------------------------
    TParagraph* GetFirstPar() const;
    TParagraph* GetActivePar() const;
    void SetActivePar(TParagraph* par);
    TLine* GetActiveLine() const;
    void SetActiveLine(TLine* line);
    // The 1-based number of the cursor's paragraph, a table row counting once.
    int GetCPParNr() override;
    void SetCPParNr(int n) override;
    bool Eof() const;
    bool Bof() const;
    int TextBounds(TRect& rect);
    // Top and height (pixels) of a line, or of the whole paragraph for nil; offset: the vertical
    // scroll offset.
    void GetLineYH(TParagraph* par, TLine* line, int& top, int& height, int& offset);
    void ScrollToPosition(int pos, int x, int y);
    void SkipEmptyLines();
    // Removes the blanks and control characters (paragraph ends too) at the start of the text; the
    // cursor keeps its place in the text that remains (0 when it stood among them).
    void DeleteLeadingSpace();

    // ---- the attribute facade and the toolbar's icons
    // ------------------------------------------------------ The attributes at the cursor as properties
    // (CurrAttr); SetCurrAttr assigns another's values.
    TRteSetModeControl* GetCurrAttr() const { return FCurrAttr.get(); }
    TRteSetModeControl* CurrAttr() const { return FCurrAttr.get(); }
    void SetCurrAttr(TRteSetModeControl* source);
    // The linked toolbar (nil: none); the facade shows the attributes on it.
    TRteCustomToolCtrl* RteToolBar() const { return FToolBar; }
    void SetToolBar(TRteCustomToolCtrl* toolbar);
    // Icons by group (a multiple of 256 below 4096) and number: enabled (number <= 0: the whole
    // group), checked; a linked toolbar is told. UpdateIconCheck returns checked.
    void UpdateIcon(int group, int number, bool enabled);
    bool UpdateIconCheck(int group, int number, bool checked);
    // The engine's pending user-interface updates: the facade's character (1) and paragraph (2)
    // updates.
    void UpdateGUI(int kinds) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TRteSetModeControl> FCurrAttr;
    TRteCustomToolCtrl* FToolBar = nullptr;
    std::unique_ptr<TRteTextFinder> FOwnedFinder;
    TRteTextFinder* FFinder = nullptr;
    QPointer<QScrollBar> FExternV, FExternH;
};

// The control that most recently took the focus values; nil when none or when it went.
extern TRteCustomRichText* FLastActiveRTFEdit;
TRteCustomRichText* ActiveRTFEdit(TRteCustomRichText* edit);
bool AssignedActiveRTFEdit(TRteCustomRichText* edit);

// The published rich-text control.
class TRteRichText : public TRteCustomRichText {
    Q_OBJECT
public:
    using TRteCustomRichText::TRteCustomRichText;
};

} // namespace kx
