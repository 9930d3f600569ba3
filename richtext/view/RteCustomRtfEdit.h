// The rich-text editor control: it wires the text engine to the control, keeps the control's
// edit state (update and screen-lock brackets, the modified flag), moves documents in and out as
// streams and strings in the load and save formats, and prints. The control works without ever
// being shown: its window is created on demand (by printing or refreshing), and a control that has
// none keeps the engine's output off.
#pragma once

#include "richtext/view/RteCustomRtfEditPrint.h"

#include "platform/Exception.h"

#include <functional>
#include <string>

namespace kx {

class TStream;

// A document that could not be loaded: an unknown reader class or a file the reader refused.
KX_DECLARE_EXCEPTION(ERteLoadError, Exception)

using TRteOnDropFileEvent =
    std::function<void(TComponent* sender, const std::string& fileName, bool& proceed)>;
using TRteNotifyEventCtl = std::function<void(TComponent* sender)>;

enum TRteLayoutMode : std::uint8_t {
    rtelayNormal,
    rtelayPageGap,
    rtelayLayout,
    rtelayFullLayout,
    rtelayShowManualPageBreaks
};

class TRteCustomRtfEdit : public TRteCustomRtfEditPrint {
    Q_OBJECT
public:
    explicit TRteCustomRtfEdit(TComponent* owner = nullptr);
    ~TRteCustomRtfEdit() override;

    // ---- copying and streaming -------------------------------------------------------------------
    // Another editor's document and print settings; anything else is refused.
    virtual void Assign(TRteCustomRtfEdit* source);
    // After form streaming: the stored scroll offsets and the default font become current.
    virtual void Loaded();

    // ---- formats -----------------------------------------------------------------------------------
    std::string TextLoadFormat() const;
    std::string TextSaveFormat() const;
    void SetLoadFormat(const std::string& name);
    void SetSaveFormat(const std::string& name);
    TRteMemoryFormat MemoryFormat() const;
    void SetMemoryFormat(TRteMemoryFormat format);

    // ---- documents as streams and strings -------------------------------------------------------------
    // Loads with the load format at the stream's position; raises ERteLoadError when the load
    // failed, so that a damaged document is never taken for a loaded one.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);
    virtual std::string GetAsString();
    virtual void SetAsString(const std::string& text);
    virtual std::string GetSelectionAsString();
    virtual void SetSelectionAsString(const std::string& text);
    void SetTextBuf(const std::string& text);
    void SetSelTextBuf(const std::string& text);
    // A byte buffer loaded with the load format; replaces the document.
    void LoadFromBuffer(const char* buffer, int length);
    std::u32string GetTextBuf();
    std::u32string GetSelTextBuf();
    int GetTextLen();

    // Empties the document; the engine's failure is mended by resetting its paragraph list.
    virtual void Clear();
    void FastClear();

    // ---- change brackets ---------------------------------------------------------------------------
    // Whether the document may change now (false when read-only).
    virtual bool Changing();
    // Sets the modified flag (OnChangeModified once per change of it) and fires OnChange.
    virtual void Changed();
    virtual bool SaveChanging();
    bool Modified() const { return FModified; }
    void SetModified(bool on);

    // ---- printing accessors --------------------------------------------------------------------------
    TTextHeader* GetHeader() const;
    TRteFont& GetDefaultFont() const;
    TRtePrinterEngine* GetPrintEngine() const { return PrintEngine(); }
    // Font, size, style and colour of the font onto the selection or the writing attribute.
    void ApplyFont(TRteFont& font);

    // ---- dropped files -------------------------------------------------------------------------------
    // A file dropped onto the control: text documents replace the document, any other file
    // becomes an embedded object at the cursor. Nothing unless AcceptFiles.
    void DropFile(const std::string& fileName);

    // ---- cursor positions (RteCustomRtfEditPositions.cpp) ---------------------------------------------
    int GetCPPosition();
    // Negative positions become 0; the writing attribute follows the cursor.
    void SetCPPosition(int position);
    void GetPosition(int& position, int& lineNo, int& parNo, int& offset);
    void SetPosition(int position, int lineNo, int parNo, int offset);
    // The position of the start of the line with the index (over the whole text) plus offset; -1
    // without such a line.
    int GetPositionOf(int lineIndex, int offset);
    int GetCursorCol() const;
    void SetCursorCol(int column);
    int GetCPosInPar() const;
    // Clipped to the end of the paragraph's last line.
    void SetCPosInPar(int offset);
    std::u32string GetCPLine() const;
    std::u32string GetCPPar() const;
    bool GetIsLastLine() const;
    int GetPageNumber();
    int GetLineNumber();
    void ShowCursor();

    // ---- mail merge -------------------------------------------------------------------------------------
    // Merges every field, or the fields with the insert-point character and number (0: any), through
    // the engine's OnMailMergeGetText.
    void MergeText();
    void FastMergeTextFor(char32_t fieldChar, int fieldNumber);
    // Called by a merge handler: false starts copying text out of the merge, true ends it.
    void MergeCopyText(bool copy);

    // ---- body, header and footer texts --------------------------------------------------------------------
    TRteWorkOnOptions WorkOnText() const { return Memo()->WorkOn; }
    void SetWorkOnText(TRteWorkOnOptions option);
    TRtePagePropertyRange HeaderFooterTextRange() const { return Memo()->WorkOnRange; }
    void SetHeaderFooterTextRange(TRtePagePropertyRange range);
    void LoadHeaderFromStream(TStream& stream);
    void LoadFooterFromStream(TStream& stream);
    void SaveHeaderToStream(TStream& stream);
    void SaveFooterToStream(TStream& stream);
    // Another engine's document into the header or footer of the current range; only while the
    // body is edited.
    void AssignToHeader(TRteRTFTextIo* text);
    void AssignToFooter(TRteRTFTextIo* text);
    void AssignHeaderTo(TRteRTFTextIo* text);
    void AssignFooterTo(TRteRTFTextIo* text);
    bool CheckForHeader(TRtePagePropertyRange range) const;
    bool CheckForFooter(TRtePagePropertyRange range) const;
    bool CheckForHeaderFooter(bool header, TRtePagePropertyRange range) const;
    void ClearHeaderFooter();
    TRteNotifyEventCtl OnWorkOnTextChanged;

    // ---- whole-document measures
    // ----------------------------------------------------------------------------
    int GetVertTextSize() const;
    int GetMaxParLength() const;
    bool IsEmpty() const;
    bool IsPlainText() const;

    // ---- window ---------------------------------------------------------------------------------------
    bool HandleAllocated() const { return FHandle; }
    void HandleNeeded() override;
    virtual void CreateWnd();
    virtual void DestroyWnd();
    void BeginUpdate();
    void EndUpdate();
    void LockScreen();
    void UnLockScreen(bool repaint);
    virtual void Refresh();
    virtual void Repaint();
    virtual void Invalidate();

    // ---- view settings ----------------------------------------------------------------------------------
    int Zooming() const;
    virtual void SetZooming(int value);
    int Resizing() const;
    virtual void SetResizing(int value);
    bool WordWrap() const;
    void SetFitToWindowHorz(bool on) override;
    void BackgroundChange(TPicture* sender) override;
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool on) { FReadOnly = on; }
    TRteScreenResMode ScreenResMode() const { return Memo()->GetScreenResMode(); }
    void SetScreenResMode(TRteScreenResMode mode);
    TRteLayoutMode LayoutMode() const { return FLayoutMode; }
    void SetLayoutMode(TRteLayoutMode mode);
    // Half the vertical distance between pages (the header keeps it doubled), pixels.
    int YOffset() const;
    void SetYOffset(int value);
    // The view's scroll offsets in pixels; negative values become 0.
    int TopOffset() const { return FStoredScrollY; }
    void SetTopOffset(int value);
    int LeftOffset() const { return FStoredScrollX; }
    void SetLeftOffset(int value);
    TRteEditBoxModes EditBoxModes() const { return FEditBoxModes; }
    void SetEditBoxModes(TRteEditBoxModes modes);
    int Width = 100, Height = 100;

    bool AcceptFiles = false;
    bool WYSIWYG = true;
    TRteOnDropFileEvent OnDropFile;
    TRteNotifyEventCtl OnChange, OnChangeModified, OnChangeZooming;

protected:
    // The writing attribute from the cursor, cleaned of the marks a typed character must not take.
    void GetCharAttr();
    bool SelectionOnly() const { return FSelectionOnly; }
    int FUpdateCount = 0;

private:
    void CheckReaderClass() const;

    bool FHandle = false;
    bool FModified = false;
    bool FInModifiedEvent = false;
    bool FSelectionOnly = false;
    bool FReadOnly = false;
    int FLockCount = 0;
    int FLockScrollX = 0, FLockScrollY = 0;
    bool FLockNoOutput = false;
    int FStoredScrollX = 0, FStoredScrollY = 0;
    TRteEditBoxModes FEditBoxModes;
    TRteLayoutMode FLayoutMode = rtelayNormal;
    bool FLockBeforeUpdate = false;
};

} // namespace kx
