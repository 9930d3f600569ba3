// The editor control's structure: what the constructor wires between engine and control, copying,
// the load and save formats, documents as streams and strings, clearing, the change brackets and
// dropped files.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/services/RteRtfStrings.h"
#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/CharacterAttr.h"
#include "richtext/model/store/RteReaderRegistry.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"
#include "richtext/view/editor/RteControlWidgets.h"
#include "richtext/view/editor/RteEditWindow.h"
#include "richtext/view/input/RteObjectEnv.h"

#include "platform/core/Stream.h"
#include "platform/graphics/Graphic.h"

#include <QString>
#include <algorithm>

namespace kx {

namespace {

// Upper-casing goes through QString, so letters beyond ASCII are converted too.
std::string Upper(const std::string& s) {
    return QString::fromStdString(s).toUpper().toStdString();
}

// Only the name is upper-cased, so the suffix must already be upper case: "doc.Rtf" ends with
// ".RTF".
bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    const std::string u = Upper(name);
    return u.size() >= suffix.size() && u.compare(u.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TRteCustomRtfEdit::TRteCustomRtfEdit(TComponent* owner)
    : TRteCustomRtfEditPrint(owner), FFont(std::make_unique<TRteFont>()) {
    // The form objects in an editor show live widgets.
    RteInstallControlWidgets();
    TRteRTFTextInput& m = *Memo();
    SetEditBoxModes({});
    // The hooks the engine always calls.
    m.CharAttrHook = [this] { GetCharAttr(); };
    m.SaveChangingHook = [this] { SaveChanging(); };
    m.OnTextObjectCheckProperties = [this](TRteObjectBase*& object, bool& callAgain) {
        TextObjectCheckProperties(object, callAgain);
    };
    m.DeleteCellsHook = [this] { DeleteParSelection(); };
    m.MoveObjectHook = [this](TTextObj* e, int par, int pos) { MoveObjectTo(e, par, pos); };
    m.MoveObjectXYHook = [this](TTextObj* e, int x, int y) { MoveObjectToXY(e, x, y); };
    // Returns true only when another editor took the cursor. It returns false with no handler,
    // when the handler names no editor, or when it names this one. Direction 1 is passed on as
    // true to both the handler and the next box.
    m.EditBoxLeaveHook = [this](int direction, char32_t key) {
        if (!OnEditBoxCursorLeaves)
            return false;
        TComponent* next = nullptr;
        OnEditBoxCursorLeaves(this, direction == 1, next, key);
        auto* box = dynamic_cast<TRteCustomRtfEdit*>(next);
        if (!box || box == this)
            return false;
        // The box above takes the cursor at its end (and the Backspace that left this one), the
        // box below at its start.
        box->_SetFocusAndInput(direction == 1, 0, key);
        return true;
    };
    m.ActivateHotStyleHook = [this](TAttr* a, TParagraph* p, TLine* l, int pos) {
        if (OnActivateHotStyle)
            OnActivateHotStyle(this, a, p, l, pos);
    };
    m.DeactivateHotStyleHook = [this] {
        if (OnDeactivateHotStyle)
            OnDeactivateHotStyle(this);
    };
    // Both owner references of the engine name the control.
    m.OwnerControl = this;
    CreateTextObjects();
    TextObjectCursor = crArrow;
    m.PaintMode = TRtePaintMode{prWait};
    FWndPaintMode = TRtePaintMode{};
    // The print engine works on the same text store as the editor.
    PrintEngine()->Memo = Memo();
    m.SetScreenResMode(rmNormal);
    Use256Colors = true;
    m.Use256Colors = true;
    // At design time neither the background handler nor the paint, scroll and cursor hooks are
    // installed.
    if (!Designing()) {
        Background()->OnChange = [this] { BackgroundChange(Background()); };
        InstallRunTimeHooks(true);
    }
    // The finder works on the engine's text (the caret is made with each window by the engine).
    FEditFinder = std::make_unique<TRteTextFinder>();
    FEditFinder->TextStore = &m;
    FEditFinder->Header = m.Header();
    FEditFinder->FirstPar = m.FirstPar;
    FLines = std::make_unique<TRteRtfStrings>(Memo());
    Cursor = crIBeam;
    FTextCursor = Cursor;
    HyperLinkCursor = crDefault;
    m.BackgroundColor = clWindow;
    m.HTMLCreateImages = rteciDontCreateImages;
    m.Inserting = true;
    m.EditOptions =
        TRteEditOptions{rteTableResizing,       rteTableColumnResizing,  rteObjectMoving,
                        rteObjectResizingWidth, rteObjectResizingHeight, rteObjectResizingKeepRatio,
                        rteObjectSelecting,     rteObjectDeletion,       rteSpreadsheetCursorMovement,
                        rteActivateUndo,        rteActivateUndoHotkey,   rteMoveCPOnPageUpDown};
    m.WriteBitmapMode = wbmDIBBitmap;
    PrintEngine()->SetPrintHF(rterOnAllPages);
    // Layout measures on the printer's device once one is open (the window's creation opens it).
    FWYSIWYG = true;
    m.WYSIWYG = true;
    // Without a window nothing is shown: the engine lays out and prints but does not paint.
    m.NoOutput = true;
}

// Installs or removes together the paint, scroll-range and cursor-change hooks and the OnChange
// handlers of the seven special attributes. The constructor calls it with true outside design
// time, and the destructor with false.
void TRteCustomRtfEdit::InstallRunTimeHooks(bool on) {
    TRteRTFTextInput& m = *Memo();
    if (on) {
        m.PaintStartHook = [this] { DoPaintStart(); };
        m.PaintEndHook = [this] { DoPaintEnd(); };
        m.HScrollRangeHook = [this] { DoSetHScrollRange(); };
        m.VScrollRangeHook = [this] { return DoSetVScrollRange(); };
        m.CPChangedHook = [this] { DoCPChanged(); };
    } else {
        m.PaintStartHook = m.PaintEndHook = m.CPChangedHook = m.HScrollRangeHook = nullptr;
        m.VScrollRangeHook = nullptr;
    }
    // SetAttrHook skips any of these attributes that is nil.
    for (TCharacterAttr* a : {m.InsertPointAttr.get(), m.HiddenTextAttr.get(), m.AutomaticTextAttr.get(),
                              m.HyperlinkTextAttr.get(), m.ProtectedTextAttr.get(), m.BookmarkTextAttr.get(),
                              m.FieldObjectTextAttr.get()})
        SetAttrHook(a, on);
}

void TRteCustomRtfEdit::SetAttrHook(TCharacterAttr* attr, bool on) {
    if (!attr)
        return;
    if (on)
        attr->OnChange = [this](TWrtStyles marks, bool reformat) { CharAttrChanged(marks, reformat); };
    else
        attr->OnChange = nullptr;
}

TRteCustomRtfEdit::~TRteCustomRtfEdit() {
    Destroying();
    TRteRTFTextInput& m = *Memo();
    m.OnTextObjectEdit = nullptr;
    m.OwnerControl = nullptr;
    m.OnTextObjectCheckProperties = nullptr;
    SetStyleCollection(nullptr);
    InstallRunTimeHooks(false);
    // The routes of the control's own events end with the control.
    m.OnChangeBox = nullptr;
    m.OnTextFlowOut = nullptr;
    m.OnPageGapText = nullptr;
    m.CharAttrHook = nullptr;
    m.SaveChangingHook = nullptr;
    m.DeleteCellsHook = nullptr;
    m.MoveObjectHook = m.MoveObjectXYHook = nullptr;
    m.EditBoxLeaveHook = nullptr;
    m.ActivateHotStyleHook = nullptr;
    m.DeactivateHotStyleHook = nullptr;
    // If switching back to the body throws, the field is set directly so destruction can go on.
    if (m.WorkOn != rteBody) {
        try {
            m.SetWorkOnOptions(rteBody);
        } catch (...) {
            m.WorkOn = rteBody;
        }
    }
    // The window goes before the engine loses its canvas: it is the engine's host.
    m.SetHost(nullptr);
    m.SetCanvas(nullptr);
    // The text objects lose their frame before the window is deleted, and are freed only after it.
    if (FTextObjects)
        FTextObjects->DetachFrame();
    delete FWindow.data();
    Background()->OnChange = nullptr;
    FTextObjects.reset();
    FLines.reset();
    FEditFinder.reset();
}

// ---- copying and streaming ---------------------------------------------------------------------------

void TRteCustomRtfEdit::Assign(TRteCustomRtfEdit* source) {
    // A nil source throws before the screen is locked.
    if (!source)
        throw EConvertError("Cannot assign a nil editor");
    // The screen lock is released on both paths; an error is rethrown after UnLockScreen(true).
    LockScreen();
    try {
        // The double-byte switches, without the no-word-wrap-at-space one.
        TRteDBCSMode d = DBCSMode();
        // Each of the three switches is set or cleared to match the source; all other switches of
        // this control keep their values.
        for (TRteDBCSModeItem i : {rtedb_Enabled, rtedb_OnlyNotANSIChar, rtedb_CalcCharWidth}) {
            if (source->Memo()->DBCSMode.Has(i))
                d.Include(i);
            else
                d.Exclude(i);
        }
        Memo()->DBCSMode = d;
        Memo()->CursorOnZeroWidth = source->Memo()->CursorOnZeroWidth;
        PrintEngine()->SetPrintHF(source->PrintEngine()->GetPrintHF());
        // The document travels as a string written in the source's save format and read with this
        // control's load format.
        SetAsString(source->GetAsString());
        Memo()->RenumberText();
    } catch (...) {
        UnLockScreen(true);
        throw;
    }
    UnLockScreen(true);
}

void TRteCustomRtfEdit::Loaded() {
    TRteRTFTextInput& m = *Memo();
    // The X scroll is kept negated in its stored field, as in Clear.
    m.ScrollY = FStoredScrollY;
    m.ScrollX = -FStoredScrollX;
    FTextCursor = Cursor;
    m.ApplyFont(m.DefaultFont());
    TRteCustomRtfEditPrint::Loaded();
}

// ---- formats ---------------------------------------------------------------------------------------------

std::string TRteCustomRtfEdit::TextLoadFormat() const {
    return Memo()->TextLoadFormat;
}
std::string TRteCustomRtfEdit::TextSaveFormat() const {
    return Memo()->TextSaveFormat;
}
void TRteCustomRtfEdit::SetLoadFormat(const std::string& name) {
    Memo()->TextLoadFormat = name;
}
void TRteCustomRtfEdit::SetSaveFormat(const std::string& name) {
    Memo()->TextSaveFormat = name;
}
TRteMemoryFormat TRteCustomRtfEdit::MemoryFormat() const {
    // At design time the stored value is reported; otherwise the engine's PlainCopy flag decides.
    if (Designing())
        return FMemoryFormat;
    return Memo()->PlainCopy ? fmPlainText : fmRichText;
}
void TRteCustomRtfEdit::SetMemoryFormat(TRteMemoryFormat format) {
    // The value is always stored, but it is passed to the engine only outside design time.
    FMemoryFormat = format;
    if (!Designing())
        Memo()->SetMemoryFormat(format);
}

// The engine names its reader by the load format; a name that is neither one of its own formats
// nor a registered class is reported in the control's words before anything changes.
void TRteCustomRtfEdit::CheckReaderClass() const {
    // The comparison is in upper case, so "rtf" and "Auto" pass, and so does an empty name. Any
    // other name is looked up as written.
    const std::string f = Upper(Memo()->TextLoadFormat);
    if (f.empty() || f == "AUTO" || f == "RTF" || f == "HTML" || f == "ANSI")
        return;
    if (!RteGetClass(Memo()->TextLoadFormat))
        throw ERteLoadError("Text-Reader class not found " + Memo()->TextLoadFormat);
}

// ---- documents as streams and strings ------------------------------------------------------------------

void TRteCustomRtfEdit::LoadFromStream(TStream& stream) {
    TRteRTFTextInput& m = *Memo();
    // The check throws before the engine reads anything.
    CheckReaderClass();
    m.LoadFromStream(stream);
    // The error code is taken right after the load but thrown only after the attributes are
    // refreshed and the control repaints, so the control shows whatever was read.
    const std::uint8_t error = m.LastError;
    GetCharAttr();
    m.Set_TopOffset(nullptr);
    Repaint();
    // The engine swallows a reader's failure and only records it; a half-read document must not
    // be printed as if it were the file.
    if (error == NotAnRtfDocument)
        throw ERteLoadError("The text is not an RTF document (error " + std::to_string(error) + ")");
    if (error != 0)
        throw ERteLoadError("The text could not be loaded (error " + std::to_string(error) + ")");
}

void TRteCustomRtfEdit::SaveToStream(TStream& stream) {
    Memo()->SaveToStream(stream);
}

std::string TRteCustomRtfEdit::GetAsString() {
    TRteRTFTextInput& m = *Memo();
    // An empty document gives an empty string unless the header asks for all styles in the
    // collection, does not forbid a style table, and a collection is linked. In that case even
    // empty text is saved, so the styles go along.
    if (m.Empty()) {
        const TStoreOptions o = m.Header()->StoreOptions;
        const bool linked = RteStyleCollection() || m.HasStyleCollection();
        if (!(o.Has(soAllStylesInCollection) && !o.Has(soNoStyleTable) && linked))
            return {};
    }
    int pos = 0, len = 0;
    // In selection mode with nothing selected, the result is empty.
    if (FSelectionOnly && !m.GetSelPosLen(pos, len))
        return {};
    // FSavingToString is true only while the stream is written, and is restored after.
    TValueScope<bool> saving(FSavingToString, true);
    TMemoryStream stream;
    if (FSelectionOnly)
        m.SaveSelectionToStream(stream);
    else
        SaveToStream(stream);
    // The bytes are copied as written, with no terminator added, whatever the save format.
    return std::string(static_cast<const char*>(stream.Memory()), std::size_t(stream.GetSize()));
}

void TRteCustomRtfEdit::SetAsString(const std::string& text) {
    BeginUpdate();
    try {
        // Outside selection mode the document is cleared first; in selection mode nothing is
        // cleared before loading.
        if (!FSelectionOnly)
            Clear();
        // An empty string only clears.
        if (!text.empty()) {
            TStringStream stream(text);
            stream.SetPosition(0);
            LoadFromStream(stream);
        }
    } catch (...) {
        // EndUpdate runs on both paths, and an error is rethrown after it.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TRteCustomRtfEdit::GetSelectionAsString() {
    // The flag is set for this one call and restored after it, so GetAsString saves only the
    // selection.
    TValueScope<bool> scope(FSelectionOnly, true);
    return GetAsString();
}

void TRteCustomRtfEdit::SetSelectionAsString(const std::string& text) {
    TValueScope<bool> scope(FSelectionOnly, true);
    SetAsString(text);
}

bool TRteCustomRtfEdit::GetPagesAsString(int first, int last, std::string& result,
                                         const std::string& format) {
    TRteRTFTextInput& m = *Memo();
    TParagraph *p1 = nullptr, *p2 = nullptr;
    TLine *l1 = nullptr, *l2 = nullptr;
    int flat = 0;
    // The start of page index first - 1 (0 for first below 1) opens the section, and the start of
    // index max(last, first) closes it. For first 2 and last 3, the indexes are 1 and 3.
    m.GetPageStart(std::max(first, 1) - 1, p1, l1, flat);
    // Returns false with result untouched when the opening index has no start.
    if (!p1 || !l1)
        return false;
    m.GetPageStart(std::max(last, first), p2, l2, flat);
    TLine* endLine = nullptr;
    int endPos = 0;
    if (p2 && l2) {
        // The section ends where the next page starts.
        endLine = l2;
    } else {
        // Without a start for the closing index, both end pointers go to the writer as nil.
        p2 = nullptr;
    }
    TMemoryStream stream;
    m.SaveSectionToStream(format, p1, p2, l1, endLine, 0, endPos, stream);
    result.assign(static_cast<const char*>(stream.Memory()), std::size_t(stream.GetSize()));
    return true;
}

namespace {
// Loads text bytes from the start with the load format "AUTO" for the time of the load.
void LoadAuto(TRteRTFTextInput& m, const std::string& text) {
    // The previous load format comes back when the scope ends, also on a throw.
    TValueScope<std::string> format(m.TextLoadFormat, "AUTO");
    TStringStream stream(text);
    stream.SetPosition(0);
    m.LoadFromStream(stream);
}
} // namespace

void TRteCustomRtfEdit::SetTextBuf(const std::string& text) {
    TRteRTFTextInput& m = *Memo();
    // Unlike LoadFromStream, there is no reader check and LastError is not turned into an
    // exception. Changed and Repaint run whether loading succeeds or throws.
    try {
        Clear();
        if (!text.empty()) {
            Clear();
            LoadAuto(m, text);
        }
    } catch (...) {
        Changed();
        Repaint();
        throw;
    }
    Changed();
    Repaint();
}

void TRteCustomRtfEdit::SetSelTextBuf(const std::string& text) {
    TRteRTFTextInput& m = *Memo();
    // When Changing refuses, LastError records it and Changed still runs to close the bracket.
    if (!Changing()) {
        // Refused: the document stays as it is.
        m.LastError = ecNoChangeAllowed;
        Changed();
        return;
    }
    try {
        int pos = 0, len = 0;
        if (m.GetSelPosLen(pos, len)) {
            // The active attribute is saved around DeleteSelection and put back at the selection's
            // start, so the loaded text is inserted with the attributes active before.
            const TAttr attr = m.ActAttr;
            m.DeleteSelection();
            m.SetCPPosition(pos);
            m.ActAttr = attr;
        }
        LoadAuto(m, text);
    } catch (...) {
        Changed();
        throw;
    }
    Changed();
}

void TRteCustomRtfEdit::LoadFromBuffer(const char* buffer, int length) {
    // In drop mode nothing is cleared before loading.
    if (!Memo()->DropMode)
        Clear();
    // A nil buffer or a length of 0 or less loads nothing and only repaints.
    if (buffer && length > 0) {
        TMemoryStream stream;
        stream.Write(buffer, length);
        // A zero byte follows the data, so the stream holds length + 1 bytes.
        const char zero = 0;
        stream.Write(&zero, 1);
        stream.SetPosition(0);
        Memo()->LoadFromStream(stream);
    }
    Repaint();
}

void TRteCustomRtfEdit::SetRtfText(TRteRTFTextIo* source) {
    // Without Changing's consent nothing happens, and Changed is not called.
    if (!Changing())
        return;
    Memo()->Assign(source);
    Changed();
}

namespace {
constexpr int MaxTextBuf = 0xFFF0000;

std::u32string CopyBuf(TRteRTFTextInput& m, bool selection) {
    // The first call, with a nil buffer, returns the count n. The second fills n + 1 places, one
    // for the terminator, and the result is cut to what was copied, between 0 and n.
    const int n =
        selection ? m.GetSelectionBuf(nullptr, nullptr, MaxTextBuf) : m.GetBuf(nullptr, nullptr, MaxTextBuf);
    std::u32string s(std::size_t(std::max(n, 0)) + 1, U'\0');
    const int got =
        selection ? m.GetSelectionBuf(s.data(), nullptr, n + 1) : m.GetBuf(s.data(), nullptr, n + 1);
    s.resize(std::size_t(std::clamp(got, 0, n)));
    return s;
}
} // namespace

std::u32string TRteCustomRtfEdit::GetTextBuf() {
    // The characters are read from the laid-out lines: a control that never had a window has
    // laid nothing out yet.
    if (!HandleAllocated())
        Refresh();
    return CopyBuf(*Memo(), false);
}
std::u32string TRteCustomRtfEdit::GetSelTextBuf() {
    if (!HandleAllocated())
        Refresh();
    return CopyBuf(*Memo(), true);
}
int TRteCustomRtfEdit::GetTextLen() {
    if (!HandleAllocated())
        Refresh();
    // This is the same count query as CopyBuf's first call.
    return Memo()->GetBuf(nullptr, nullptr, MaxTextBuf);
}

void TRteCustomRtfEdit::Clear() {
    TRteRTFTextInput& m = *Memo();
    // The frame would stay over an object that clearing frees.
    m.UpdateObjectFrame(nullptr);
    m.SelectedTextObj = nullptr;
    // The layout lock is forced on while clearing and then restored; a repaint follows only when
    // it was off before.
    const bool wasLocked = m.LayoutLocked;
    m.LayoutLocked = true;
    // The cached last object is dropped because clearing frees the objects.
    FLastTextObject = nullptr;
    try {
        m.Clear();
    } catch (...) {
        // A damaged paragraph list: start from an empty one and clear again.
        m.FirstPar = nullptr;
        m.Clear();
    }
    UpdateBackground();
    // The scroll positions return to the stored ones, X negated as in Loaded.
    m.ScrollY = FStoredScrollY;
    m.ScrollX = -FStoredScrollX;
    m.LayoutLocked = wasLocked;
    if (!wasLocked)
        Repaint();
}

void TRteCustomRtfEdit::FastClear() {
    // Both flags hold only for this call; since the layout lock is on, Clear does not repaint.
    TValueScope<bool> lock(Memo()->LayoutLocked, true);
    TValueScope<bool> fast(Memo()->BulkDelete, true);
    Clear();
}

// ---- printing accessors
// ------------------------------------------------------------------------------------

TTextHeader* TRteCustomRtfEdit::GetHeader() const {
    return Memo()->Header();
}
void TRteCustomRtfEdit::SetHeader(const TTextHeader& header) {
    Memo()->Header()->Assign(header);
}
TRteFont& TRteCustomRtfEdit::GetDefaultFont() const {
    return Memo()->DefaultFont();
}
void TRteCustomRtfEdit::SetDefaultFont(TRteFont& font) {
    Memo()->DefaultFont().Assign(font);
}
void TRteCustomRtfEdit::SetPrintEngine(const TRtePrinterEngine& source) {
    PrintEngine()->Assign(source);
}

// ---- hooks that other parts of the control fill
// -------------------------------------------------------------

void TRteCustomRtfEdit::DoHyperLinkEvent(const std::string& text, const std::string& stamp, int lineNumber) {
    if (HyperLinkEvent)
        HyperLinkEvent(this, text, stamp, lineNumber);
}
void TRteCustomRtfEdit::DoEditStateEvent(bool selectionMarked, bool clipboardNotEmpty) {
    if (EditStateEvent)
        EditStateEvent(this, selectionMarked, clipboardNotEmpty);
}
void TRteCustomRtfEdit::DeleteParSelection() {
    // The engine asks for this when cells are selected: their text goes, the cells stay.
    TRteRTFTextInput& m = *Memo();
    m.EmptySelectedParagraphs();
    m.ClearAllSelectionFlags();
    m.Mark_Selection(nullptr, nullptr, 0, false, false);
    Repaint();
}
void TRteCustomRtfEdit::ClearSelection() {
    TRteRTFTextInput& m = *Memo();
    // With rteNoEditOutsideTable set, deleting is refused unless the cursor's paragraph is a table
    // cell.
    if (m.EditOptions.Has(rteNoEditOutsideTable) && !(m.CPPar && m.CPPar->Props.Has(paprIsTable)))
        return;
    GetCharAttr();
    m.DeleteSelection();
    m.ShowCursor();
}

namespace {
TRteObject* ObjectOf(TTextObj* pobj) {
    // Gives nil for no object, or when the object is not a TRteObject.
    return pobj ? dynamic_cast<TRteObject*>(pobj->Obj) : nullptr;
}
} // namespace

void TRteCustomRtfEdit::DoTxtObjMouseMove(TTextObj* pobj, TShiftState shift, int x, int y) {
    // Each text-object handler records the object in FLastTextObject before the event. A move
    // always reports mbLeft.
    FLastTextObject = pobj;
    if (OnTextObjectMouseMove)
        OnTextObjectMouseMove(this, pobj, ObjectOf(pobj), mbLeft, shift, x, y);
}
void TRteCustomRtfEdit::DoTxtObjMouseDown(TTextObj* pobj, TMouseButton button, TShiftState shift, int x,
                                          int y) {
    FLastTextObject = pobj;
    if (OnTextObjectMouseDown)
        OnTextObjectMouseDown(this, pobj, ObjectOf(pobj), button, shift, x, y);
}
void TRteCustomRtfEdit::DoTxtObjMouseUp(TTextObj* pobj, TMouseButton button, TShiftState shift, int x,
                                        int y) {
    FLastTextObject = pobj;
    if (OnTextObjectMouseUp)
        OnTextObjectMouseUp(this, pobj, ObjectOf(pobj), button, shift, x, y);
}
bool TRteCustomRtfEdit::DoTxtObjClick(TTextObj* pobj) {
    FLastTextObject = pobj;
    // Returns the ignore flag the handler set; false without a handler.
    bool ignore = false;
    if (OnTextObjectClick)
        OnTextObjectClick(this, pobj, ObjectOf(pobj), ignore);
    return ignore;
}

// ---- dropped files
// -----------------------------------------------------------------------------------------

void TRteCustomRtfEdit::DropFile(const std::string& fileName) {
    // Without AcceptFiles nothing happens, not even the change bracket.
    if (!AcceptFiles)
        return;
    // The name is cut to at most 260 bytes.
    const std::string name = fileName.substr(0, 260);
    TRteRTFTextInput& m = *Memo();
    try {
        if (!Changing()) {
            Changed();
            return;
        }
        // OnDropFile may set proceed to false to stop the default handling.
        bool proceed = true;
        if (OnDropFile)
            OnDropFile(this, name, proceed);
        if (proceed) {
            // These extensions are matched case-insensitively and replace the whole document:
            // "Report.Htm" clears and loads.
            if (EndsWithNoCase(name, ".RTF") || EndsWithNoCase(name, ".HTM") ||
                EndsWithNoCase(name, ".HTML") || EndsWithNoCase(name, ".TXT")) {
                Clear();
                m.LoadFromFile(name);
            } else if (std::unique_ptr<TRteObject> object =
                           (RteObjectsInit(), RteLoadObjectFromFile(this, name, false))) {
                // Any other file becomes an object at the cursor, written as RTF, in its own
                // colour and font.
                object->SetWriteRTFMode(TRteObject::wobOnlyRTF);
                object->Font().SetStyle(0);
                object->SetParentColor(false);
                object->SetParentFont(false);
                FTextObjects->Insert(std::move(object));
            }
        }
    } catch (...) {
        // Once Changing has agreed, Changed runs on every path, a throw included.
        Changed();
        throw;
    }
    Changed();
}

} // namespace kx
