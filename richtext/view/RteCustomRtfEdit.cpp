/*
 * The editor control's core: the constructor hooks the text engine (Memo()) to the control and the
 * destructor unhooks it, and documents pass in and out through the engine's streams. Two counters
 * gate drawing. FUpdateCount (BeginUpdate/EndUpdate) locks layout and paint until the outermost
 * end, which restores the earlier layout lock and refreshes. FLockCount (LockScreen/UnLockScreen)
 * turns engine output off and puts the scroll position back on the outermost unlock. Repaint does
 * nothing while either count is above zero or before CreateWnd, and every begin must be paired
 * with an end, whose extra calls are ignored.
 */
#include "richtext/view/RteCustomRtfEdit.h"

#include "richtext/model/RteRTFReader.h"
#include "richtext/model/RteReaderRegistry.h"
#include "richtext/model/TextHeader.h"
#include "richtext/model/ValueScope.h"

#include "platform/Stream.h"

#include <QString>
#include <algorithm>

namespace kx {

namespace {

// Case folding goes through QString, so it applies to Unicode letters and not just to bytes.
std::string Upper(const std::string& s) {
    return QString::fromStdString(s).toUpper().toStdString();
}

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    const std::string u = Upper(name);
    // Only the name is folded, so the suffix must be given in upper case: "doc.Rtf" becomes
    // "DOC.RTF" and matches ".RTF".
    return u.size() >= suffix.size() && u.compare(u.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TRteCustomRtfEdit::TRteCustomRtfEdit(TComponent* owner) : TRteCustomRtfEditPrint(owner) {
    TRteRTFTextInput& m = *Memo();
    SetEditBoxModes({});
    // These hooks capture this; the destructor sets them back to nullptr.
    m.CharAttrHook = [this] { GetCharAttr(); };
    m.SaveChangingHook = [this] { SaveChanging(); };
    // prWait holds painting back until CreateWnd clears the paint mode.
    m.PaintMode = TRtePaintMode{prWait};
    m.SetScreenResMode(rmNormal);
    Use256Colors = true;
    m.Use256Colors = true;
    m.Inserting = true;
    PrintEngine()->SetPrintHF(rterOnAllPages);
    // Without a window nothing is shown: the engine lays out and prints but does not paint.
    m.NoOutput = true;
}

TRteCustomRtfEdit::~TRteCustomRtfEdit() {
    TRteRTFTextInput& m = *Memo();
    m.CharAttrHook = nullptr;
    m.SaveChangingHook = nullptr;
    m.PaintStartHook = m.PaintEndHook = m.CPChangedHook = m.HScrollRangeHook = nullptr;
    m.VScrollRangeHook = nullptr;
    m.WorkOn = rteBody;
}

// ---- copying and streaming ---------------------------------------------------------------------------

void TRteCustomRtfEdit::Assign(TRteCustomRtfEdit* source) {
    // A nil source raises EConvertError before the screen is locked.
    if (!source)
        throw EConvertError("Cannot assign a nil editor");
    // The lock keeps output off during the copy. The catch unlocks before rethrowing, so a failed
    // copy leaves FLockCount balanced and the scroll position restored.
    LockScreen();
    try {
        PrintEngine()->SetPrintHF(source->PrintEngine()->GetPrintHF());
        SetAsString(source->GetAsString());
    } catch (...) {
        UnLockScreen(true);
        throw;
    }
    UnLockScreen(true);
}

void TRteCustomRtfEdit::Loaded() {
    TRteRTFTextInput& m = *Memo();
    // The engine keeps the horizontal offset negative while FStoredScrollX holds it positive, so a
    // stored 40 becomes ScrollX -40.
    m.ScrollY = FStoredScrollY;
    m.ScrollX = -FStoredScrollX;
    m.ApplyFont(m.DefaultFont());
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
    return Memo()->PlainCopy ? fmPlainText : fmRichText;
}
void TRteCustomRtfEdit::SetMemoryFormat(TRteMemoryFormat format) {
    // At design time the call is ignored.
    if (!(ComponentState() & csDesigning))
        Memo()->SetMemoryFormat(format);
}

// The engine names its reader by the load format; a name that is neither one of its own formats
// nor a registered class is reported in the control's words before anything changes.
void TRteCustomRtfEdit::CheckReaderClass() const {
    const std::string f = Upper(Memo()->TextLoadFormat);
    // The check is case-insensitive because f is folded. Empty and the engine's four own names
    // pass without a lookup, while the registry is asked with the spelling as given.
    if (f.empty() || f == "AUTO" || f == "RTF" || f == "HTML" || f == "ANSI")
        return;
    if (!RteGetClass(Memo()->TextLoadFormat))
        throw ERteLoadError("Text-Reader class not found " + Memo()->TextLoadFormat);
}

// ---- documents as streams and strings ------------------------------------------------------------------

void TRteCustomRtfEdit::LoadFromStream(TStream& stream) {
    TRteRTFTextInput& m = *Memo();
    // The check comes first, so an unknown reader class leaves the document untouched.
    CheckReaderClass();
    m.LoadFromStream(stream);
    // Read before GetCharAttr and the other engine calls that follow.
    const std::uint8_t error = m.LastError;
    GetCharAttr();
    m.Set_TopOffset(nullptr);
    Repaint();
    // The engine swallows a reader's failure and only records it; a half-read document must not
    // be printed as if it were the file.
    if (error != 0)
        throw ERteLoadError("The text could not be loaded (error " + std::to_string(error) + ")");
}

void TRteCustomRtfEdit::SaveToStream(TStream& stream) {
    Memo()->SaveToStream(stream);
}

std::string TRteCustomRtfEdit::GetAsString() {
    TRteRTFTextInput& m = *Memo();
    // An empty document yields an empty string. The exception is when the store options keep all
    // styles in the collection, do not suppress the style table, and a style collection exists:
    // then the styles alone are saved.
    if (m.Empty()) {
        const TStoreOptions o = m.Header()->StoreOptions;
        if (!(o.Has(soAllStylesInCollection) && !o.Has(soNoStyleTable) && m.HasStyleCollection()))
            return {};
    }
    int pos = 0, len = 0;
    // In selection mode, no selection gives an empty string and writes nothing.
    if (FSelectionOnly && !m.GetSelPosLen(pos, len))
        return {};
    TMemoryStream stream;
    if (FSelectionOnly)
        m.SaveSelectionToStream(stream);
    else
        SaveToStream(stream);
    // The whole memory stream, from its first byte, becomes the string.
    return std::string(static_cast<const char*>(stream.Memory()), std::size_t(stream.GetSize()));
}

void TRteCustomRtfEdit::SetAsString(const std::string& text) {
    BeginUpdate();
    try {
        // Only whole-document mode clears first; in selection mode nothing is cleared before the
        // load, and empty text then changes nothing.
        if (!FSelectionOnly)
            Clear();
        if (!text.empty()) {
            TStringStream stream(text);
            stream.SetPosition(0);
            LoadFromStream(stream);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TRteCustomRtfEdit::GetSelectionAsString() {
    TValueScope<bool> scope(FSelectionOnly, true);
    return GetAsString();
}

void TRteCustomRtfEdit::SetSelectionAsString(const std::string& text) {
    TValueScope<bool> scope(FSelectionOnly, true);
    SetAsString(text);
}

namespace {
// Loads text bytes from the start with the load format "AUTO" for the time of the load.
void LoadAuto(TRteRTFTextInput& m, const std::string& text) {
    TValueScope<std::string> format(m.TextLoadFormat, "AUTO");
    TStringStream stream(text);
    stream.SetPosition(0);
    m.LoadFromStream(stream);
}
} // namespace

void TRteCustomRtfEdit::SetTextBuf(const std::string& text) {
    TRteRTFTextInput& m = *Memo();
    try {
        Clear();
        if (!text.empty()) {
            Clear();
            // LoadAuto calls the engine directly, so neither CheckReaderClass nor the LastError
            // check applies, and a failed read raises nothing here.
            LoadAuto(m, text);
        }
    } catch (...) {
        // Changed and Repaint run on both paths, so even a failed load marks the document
        // modified.
        Changed();
        Repaint();
        throw;
    }
    Changed();
    Repaint();
}

void TRteCustomRtfEdit::SetSelTextBuf(const std::string& text) {
    TRteRTFTextInput& m = *Memo();
    if (!Changing()) {
        // Refused: the document stays as it is.
        m.LastError = ecNoChangeAllowed;
        Changed();
        return;
    }
    try {
        int pos = 0, len = 0;
        // The writing attribute is restored after SetCPPosition, because moving the cursor takes
        // the attribute from the new place. The inserted text then gets the attribute that was
        // current before the deletion.
        if (m.GetSelPosLen(pos, len)) {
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
    Clear();
    // A nil buffer or a length of 0 or less leaves just the cleared document.
    if (buffer && length > 0) {
        TMemoryStream stream;
        stream.Write(buffer, length);
        // The stream holds length + 1 bytes, with a zero byte after the data; the engine's load is
        // used directly, so its LastError is not checked.
        const char zero = 0;
        stream.Write(&zero, 1);
        stream.SetPosition(0);
        Memo()->LoadFromStream(stream);
    }
    Repaint();
}

namespace {
constexpr int MaxTextBuf = 0xFFF0000;

std::u32string CopyBuf(TRteRTFTextInput& m, bool selection) {
    // Two passes: a nil buffer first measures the text (up to MaxTextBuf), then a buffer of n + 1
    // characters receives it.
    const int n =
        selection ? m.GetSelectionBuf(nullptr, nullptr, MaxTextBuf) : m.GetBuf(nullptr, nullptr, MaxTextBuf);
    std::u32string s(std::size_t(std::max(n, 0)) + 1, U'\0');
    const int got =
        selection ? m.GetSelectionBuf(s.data(), nullptr, n + 1) : m.GetBuf(s.data(), nullptr, n + 1);
    // The clamp keeps the size within 0..n even if the second call reports more or a negative
    // count. With n = 5 and got = 5, the string shrinks from 6 to 5 and drops the trailing zero.
    s.resize(std::size_t(std::clamp(got, 0, n)));
    return s;
}
} // namespace

std::u32string TRteCustomRtfEdit::GetTextBuf() {
    return CopyBuf(*Memo(), false);
}
std::u32string TRteCustomRtfEdit::GetSelTextBuf() {
    return CopyBuf(*Memo(), true);
}
int TRteCustomRtfEdit::GetTextLen() {
    return Memo()->GetBuf(nullptr, nullptr, MaxTextBuf);
}

void TRteCustomRtfEdit::Clear() {
    TRteRTFTextInput& m = *Memo();
    const bool wasLocked = m.LayoutLocked;
    // Layout stays locked during the engine's clear and returns to its earlier state afterwards.
    // Repaint runs only if layout was not already locked, so callers that hold the lock
    // (FastClear, an open update) get no paint.
    m.LayoutLocked = true;
    try {
        m.Clear();
    } catch (...) {
        // A damaged paragraph list: start from an empty one and clear again.
        m.FirstPar = nullptr;
        m.Clear();
    }
    // The view returns to the stored offsets, and ScrollX takes the negative form again.
    m.ScrollY = FStoredScrollY;
    m.ScrollX = -FStoredScrollX;
    m.LayoutLocked = wasLocked;
    if (!wasLocked)
        Repaint();
}

void TRteCustomRtfEdit::FastClear() {
    // Because the lock is already held, Clear restores it to true and skips its repaint; the scope
    // then sets back the original value.
    TValueScope<bool> lock(Memo()->LayoutLocked, true);
    Clear();
}

// ---- mail merge -------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::MergeText() {
    // 0 and 0 select every field.
    FastMergeTextFor(0, 0);
}

void TRteCustomRtfEdit::FastMergeTextFor(char32_t fieldChar, int fieldNumber) {
    TRteRTFTextInput& m = *Memo();
    m.MergeFieldChar = fieldChar;
    m.MergeFieldNumber = fieldNumber;
    m.MergeText();
}

void TRteCustomRtfEdit::MergeCopyText(bool copy) {
    Memo()->MergeCopyText(copy);
}

// ---- change brackets -------------------------------------------------------------------------------------

bool TRteCustomRtfEdit::Changing() {
    // Read-only is the only condition checked.
    return !FReadOnly;
}

bool TRteCustomRtfEdit::SaveChanging() {
    return Changing();
}

void TRteCustomRtfEdit::SetModified(bool on) {
    FModified = on;
}

void TRteCustomRtfEdit::Changed() {
    // OnChangeModified fires only when the flag goes from false to true. FInModifiedEvent stops a
    // handler that calls Changed again from re-entering it, while OnChange fires on every call.
    if (!FModified) {
        FModified = true;
        if (OnChangeModified && !FInModifiedEvent) {
            TValueScope<bool> guard(FInModifiedEvent, true);
            OnChangeModified(this);
        }
    }
    if (OnChange)
        OnChange(this);
}

// ---- printing accessors
// ------------------------------------------------------------------------------------

TTextHeader* TRteCustomRtfEdit::GetHeader() const {
    return Memo()->Header();
}
TRteFont& TRteCustomRtfEdit::GetDefaultFont() const {
    return Memo()->DefaultFont();
}

void TRteCustomRtfEdit::ApplyFont(TRteFont& font) {
    // A read-only control neither changes the font nor calls Changed.
    if (!Changing())
        return;
    Memo()->ApplyFont(font);
    Changed();
}

void TRteCustomRtfEdit::GetCharAttr() {
    // Skipped during an update; the outermost EndUpdate calls it once.
    if (FUpdateCount > 0)
        return;
    TAttr& a = Memo()->ActAttr;
    a.Style.Exclude(afsMisSpelled);
    a.Style.Exclude(afsHyphen);
    a.Style.Exclude(afsWasChecked);
}

// ---- dropped files
// -----------------------------------------------------------------------------------------

void TRteCustomRtfEdit::DropFile(const std::string& fileName) {
    if (!AcceptFiles)
        return;
    // The name is cut to 260 characters before it is given to the handler or loaded.
    const std::string name = fileName.substr(0, 260);
    TRteRTFTextInput& m = *Memo();
    try {
        if (!Changing()) {
            Changed();
            return;
        }
        bool proceed = true;
        // The handler may set proceed to false to stop the load.
        if (OnDropFile)
            OnDropFile(this, name, proceed);
        if (proceed) {
            // Only names ending in .RTF, .HTM, .HTML or .TXT, in any case, replace the document
            // here. The engine's LoadFromFile is used directly, so its LastError is not raised.
            if (EndsWithNoCase(name, ".RTF") || EndsWithNoCase(name, ".HTM") ||
                EndsWithNoCase(name, ".HTML") || EndsWithNoCase(name, ".TXT")) {
                Clear();
                m.LoadFromFile(name);
            }
        }
    } catch (...) {
        Changed();
        throw;
    }
    Changed();
}

// ---- window ----------------------------------------------------------------------------------------------

void TRteCustomRtfEdit::HandleNeeded() {
    if (!FHandle)
        CreateWnd();
}

void TRteCustomRtfEdit::CreateWnd() {
    FHandle = true;
    TRteRTFTextInput& m = *Memo();
    // An empty paint mode drops prWait, so the engine may paint, and the engine takes the
    // control's current size.
    m.PaintMode = TRtePaintMode{};
    m.SetScreenWidth(Width);
    m.SetScreenHeight(Height);
}

void TRteCustomRtfEdit::DestroyWnd() {
    FHandle = false;
    Memo()->PaintMode = TRtePaintMode{prWait};
}

// While an update runs the engine neither lays out nor paints; the outermost end lays out once.
void TRteCustomRtfEdit::BeginUpdate() {
    TRteRTFTextInput& m = *Memo();
    // Only the outermost begin saves the layout lock that EndUpdate restores.
    if (FUpdateCount++ == 0)
        FLockBeforeUpdate = m.LayoutLocked;
    m.PaintMode.Include(prWait);
    m.LayoutLocked = true;
}

void TRteCustomRtfEdit::EndUpdate() {
    // Extra ends are ignored, so the count never goes below zero.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount > 0)
        return;
    TRteRTFTextInput& m = *Memo();
    // prWait is lifted only when a window exists; without one the engine keeps waiting.
    if (FHandle)
        m.PaintMode.Exclude(prWait);
    m.LayoutLocked = FLockBeforeUpdate;
    GetCharAttr();
    Refresh();
}

void TRteCustomRtfEdit::LockScreen() {
    TRteRTFTextInput& m = *Memo();
    // Only the outermost lock saves the scroll offsets and NoOutput. The outermost unlock puts
    // them back, which undoes any scrolling done while locked.
    if (FLockCount++ == 0) {
        FLockScrollX = m.ScrollX;
        FLockScrollY = m.ScrollY;
        FLockNoOutput = m.NoOutput;
        m.NoOutput = true;
    }
}

void TRteCustomRtfEdit::UnLockScreen(bool repaint) {
    if (FLockCount <= 0)
        return;
    if (--FLockCount == 0) {
        TRteRTFTextInput& m = *Memo();
        m.NoOutput = FLockNoOutput;
        m.ScrollX = FLockScrollX;
        m.ScrollY = FLockScrollY;
        if (repaint)
            Refresh();
    }
}

void TRteCustomRtfEdit::Refresh() {
    // A refresh creates the window on demand, even inside an update, and only then returns early.
    HandleNeeded();
    if (FUpdateCount > 0)
        return;
    Memo()->ReformatAll();
    Repaint();
}

void TRteCustomRtfEdit::Repaint() {
    if (FHandle && FUpdateCount == 0 && FLockCount == 0)
        Memo()->Repaint();
}

void TRteCustomRtfEdit::Invalidate() {
    Repaint();
}

// ---- view settings
// ------------------------------------------------------------------------------------------

int TRteCustomRtfEdit::Zooming() const {
    return Memo()->Zooming;
}

void TRteCustomRtfEdit::SetZooming(int value) {
    // 0 or a negative value gives 100, and 1 to 9 give 10; there is no upper bound.
    if (value < 1)
        value = 100;
    else if (value < 10)
        value = 10;
    if (value == Zooming())
        return;
    TRteRTFTextInput& m = *Memo();
    if (m.GetScreenResMode() == rmNormal)
        m.ClearFontCache();
    if (FHandle) {
        LockScreen();
        if (value < m.Zooming && m.ScrollX < 0)
            m.ScrollX = 0;
        m.SetZooming(value);
        UnLockScreen(false);
        m.SetTopOffset();
        Repaint();
    } else {
        m.Zooming = value;
    }
    if (OnChangeZooming)
        OnChangeZooming(this);
}

int TRteCustomRtfEdit::Resizing() const {
    return Memo()->Resizing;
}

void TRteCustomRtfEdit::SetResizing(int value) {
    // Clamped like the zoom: 0 or less gives 100, and 1 to 9 give 10.
    if (value <= 0)
        value = 100;
    else if (value < 10)
        value = 10;
    if (value == Resizing())
        return;
    TRteRTFTextInput& m = *Memo();
    if (FHandle)
        m.SetResizing(value);
    else
        m.Resizing = value;
    Repaint();
}

void TRteCustomRtfEdit::SetScreenResMode(TRteScreenResMode mode) {
    TRteRTFTextInput& m = *Memo();
    if (mode == m.GetScreenResMode())
        return;
    LockScreen();
    m.SetScreenResMode(mode);
    m.ClearFontCache();
    m.UpdatePageInfo(true);
    UnLockScreen(false);
    Repaint();
}

void TRteCustomRtfEdit::SetLayoutMode(TRteLayoutMode mode) {
    TRteLayoutMargins margins;
    switch (mode) {
    case rtelayNormal:
        break;
    case rtelayPageGap:
        margins = {rtemaPageGap};
        break;
    case rtelayLayout:
        margins = {rtemaTop, rtemaBottom, rtemaLeft, rtemaRight, rtemaDrawFrame};
        break;
    case rtelayFullLayout:
        margins = {rtemaTop, rtemaBottom, rtemaLeft, rtemaRight, rtemaHeader, rtemaFooter, rtemaDrawFrame};
        break;
    case rtelayShowManualPageBreaks:
        margins = {rtemaPageGap, rtemaOnlyManualPBreaks};
        break;
    default:
        // Unknown modes fall back to rtelayNormal with no layout margins.
        mode = rtelayNormal;
    }
    FLayoutMode = mode;
    TRteRTFTextInput& m = *Memo();
    m.LayoutMargins = margins;
    m.UpdatePageInfo(true);
    m.SetTopOffset();
    Repaint();
}

int TRteCustomRtfEdit::YOffset() const {
    // The header keeps the doubled gap, so a PageGap of 31 reads back as 15.
    return Memo()->Header()->PageGap / 2;
}

void TRteCustomRtfEdit::SetYOffset(int value) {
    TTextHeader& h = *Memo()->Header();
    if (h.PageGap == value * 2)
        return;
    h.PageGap = value * 2;
    // The reformat happens only with a window and outside an update; otherwise the new gap waits
    // for the next layout.
    if (FHandle && FUpdateCount == 0)
        Memo()->ReformatAll();
}

void TRteCustomRtfEdit::SetTopOffset(int value) {
    value = std::max(value, 0);
    TRteRTFTextInput& m = *Memo();
    // In TwipsMode the engine's ScrollY is in twips and is converted to pixels before the
    // comparison. A request of 300 with the view at 100 scrolls down by 200.
    const int now = m.TwipsMode ? m.TwipToScreen(m.ScrollY) : m.ScrollY;
    if (value > now)
        m.scroll_down(value - now);
    else if (value < now)
        m.scroll_up(now - value);
    // The stored value is read back from the engine after scrolling, so it is the place where the
    // engine actually stopped, not the one requested.
    FStoredScrollY = m.TwipsMode ? m.TwipToScreen(m.ScrollY) : m.ScrollY;
}

void TRteCustomRtfEdit::SetLeftOffset(int value) {
    value = std::max(value, 0);
    TRteRTFTextInput& m = *Memo();
    // ScrollX is negative in the engine and is negated here to a positive pixel offset.
    const int now = -(m.TwipsMode ? m.TwipToScreen(m.ScrollX) : m.ScrollX);
    if (value > now)
        m.scroll_right(value - now);
    else if (value < now)
        m.scroll_left(now - value);
    FStoredScrollX = -(m.TwipsMode ? m.TwipToScreen(m.ScrollX) : m.ScrollX);
}

bool TRteCustomRtfEdit::WordWrap() const {
    return Memo()->WordWrap;
}
void TRteCustomRtfEdit::SetFitToWindowHorz(bool on) {
    Memo()->SetFitToWindowHorz(on);
    Repaint();
}
void TRteCustomRtfEdit::BackgroundChange(TPicture*) {
    Repaint();
}

void TRteCustomRtfEdit::SetEditBoxModes(TRteEditBoxModes modes) {
    const TRteEditBoxModes old = FEditBoxModes;
    // LimitTextHeight and CheckTextFlow exclude each other, and the one newly switched on wins.
    // Old {CheckTextFlow} with new {CheckTextFlow, LimitTextHeight} drops CheckTextFlow. When both
    // are new at once, LimitTextHeight wins.
    if (modes.Has(rteemLimitTextHeight) && !old.Has(rteemLimitTextHeight))
        modes.Exclude(rteemCheckTextFlow);
    else if (modes.Has(rteemCheckTextFlow) && !old.Has(rteemCheckTextFlow))
        modes.Exclude(rteemLimitTextHeight);
    FEditBoxModes = modes;
    Memo()->EditBoxModes = modes;
    // Fitting to the window follows LimitTextWidth and is called only when it differs from the
    // engine's WordWrap.
    if (modes.Has(rteemLimitTextWidth) != Memo()->WordWrap)
        Memo()->SetFitToWindowHorz(modes.Has(rteemLimitTextWidth));
}

} // namespace kx
