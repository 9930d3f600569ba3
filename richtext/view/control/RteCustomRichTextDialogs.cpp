// The rich-text control's find and replace (through the shared modeless dialogs and by program),
// its file, picture, font and print dialogs and its message box.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/periphery/RteCommonDialogs.h"
#include "richtext/view/periphery/RteFindDialog.h"
#include "richtext/view/periphery/ZERozivEnviroment.h"

#include "richtext/model/objects/RteObject.h"
#include "richtext/model/objects/RteObjectRegistry.h"
#include "richtext/model/reading/RteRTFReader.h"
#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/Application.h"
#include "platform/core/Convert.h"
#include "platform/core/DialogResults.h"
#include "platform/core/Files.h"
#include "platform/core/TextCodec.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace kx {

namespace {

// String numbers looked up through RteString: the file dialogs' filter list, the question asked
// when a modified document is closed, and the message shown when a search finds nothing.
constexpr int RteMsgFileFilter = 56501;
constexpr int RteMsgSaveChanged = 56525;
constexpr int RteMsgTextNotFound = 56529;
// The finder keeps the first 256 characters of the text it searched for.
constexpr std::size_t FinderTextLimit = 256;

// The filter a file dialog starts on for a load or save format.
int FilterIndexOf(const std::string& format) {
    // The comparison ignores case: "html" gives filter 2, "Ansi" gives 3, and any other format,
    // the empty one included, gives 1.
    const std::string f = UpperCase(format);
    return f == "HTML" ? 2 : f == "ANSI" ? 3 : 1;
}

// Only the case option is carried over here; whole-word matching is set on the finder separately
// by each caller.
RteTMatchChar MatchModeOf(TFindOptions options) {
    return options.Has(frMatchCase) ? rtemtMatchCase : rtemtNormal;
}

} // namespace

// ---- searching -------------------------------------------------------------------------------------------

void TRteCustomRichText::PrepareFinder() {
    // Runs before every search, so the finder walks the header and paragraphs the memo holds now
    // and not ones kept from an earlier search.
    TRteTextFinder& f = *Finder();
    TRteRTFTextInput& m = *Memo();
    f.TextStore = &m;
    f.Header = m.Header();
    f.FirstPar = m.FirstPar;
}

// Returns null when the control has no finder. OnReplace uses it for its first search when the
// finder holds no match.
TRteTextFinder* TRteCustomRichText::GetFinder() {
    if (!Finder())
        return nullptr;
    PrepareFinder();
    Finder()->UseOldValues = false;
    return Finder();
}

// The caret goes after a forward match and before a backward one, so the next search from the
// caret moves past this match. For example, "ab" found forward at 14 selects 14 to 16 and leaves
// the caret at 16.
void TRteCustomRichText::SelectMatch(int position, int length, bool forward) {
    TRteRTFTextInput& m = *Memo();
    SetSelPosLen(position, length);
    m.SetCPPosition(forward ? position + length : position);
}

// Each callback holds a QPointer, so an event that arrives after the control is destroyed does
// nothing. Setting Target lets UnlinkFindDialogs recognise the dialogs as this control's.
void TRteCustomRichText::LinkFindDialogs() {
    const QPointer<TRteCustomRichText> self(this);
    if (FFindDialog) {
        FFindDialog->Target = this;
        FFindDialog->OnFind = [self](TFindDialog* d) {
            if (self)
                self->OnFind(d);
        };
    }
    if (FReplaceDialog) {
        FReplaceDialog->Target = this;
        FReplaceDialog->OnFind = [self](TFindDialog* d) {
            if (self)
                self->OnFind(d);
        };
        FReplaceDialog->OnReplace = [self](TFindDialog* d) {
            if (self)
                self->OnReplace(d);
        };
    }
}

// Clears the callbacks and Target so the dialogs stop calling into this control.
void TRteCustomRichText::UnlinkFindDialogs() {
    // Only the dialogs whose events come here: another control may have taken them since.
    if (FFindDialog && FFindDialog->Target == this) {
        FFindDialog->OnFind = nullptr;
        FFindDialog->OnClose = nullptr;
        FFindDialog->Target = nullptr;
    }
    if (FReplaceDialog && FReplaceDialog->Target == this) {
        FReplaceDialog->OnFind = nullptr;
        FReplaceDialog->OnReplace = nullptr;
        FReplaceDialog->OnClose = nullptr;
        FReplaceDialog->Target = nullptr;
    }
}

// A visible replace dialog is closed first, so only one of the two dialogs is open at a time.
void TRteCustomRichText::FindDialog() {
    if (FReplaceDialog && FReplaceDialog->Visible())
        FReplaceDialog->CloseDialog();
    TRteFindDialog* d = RteSharedFindDialog();
    LinkFindDialogs();
    const QPointer<TRteCustomRichText> self(this);
    d->OnClose = [self](TFindDialog* sender) {
        if (self)
            self->OnFindClose(sender);
    };
    // Each opening starts over with a forward search without case or whole-word matching, whatever
    // was set before.
    d->SetOptions(TFindOptions{frDown});
    d->Execute();
}

void TRteCustomRichText::ReplaceDialog() {
    if (FFindDialog && FFindDialog->Visible())
        FFindDialog->CloseDialog();
    TRteReplaceDialog* d = RteSharedReplaceDialog();
    LinkFindDialogs();
    const QPointer<TRteCustomRichText> self(this);
    d->OnClose = [self](TFindDialog* sender) {
        if (self)
            self->OnFindClose(sender);
    };
    // Empty options leave frDown off, so OnReplace leaves the caret before each replacement until
    // the person changes the direction.
    d->SetOptions(TFindOptions{});
    d->Execute();
}

void TRteCustomRichText::OnFindClose(TFindDialog* /*sender*/) {
    IgnoreAllMouseEvents();
}

// The search starts at the caret, not at the document start, and any attribute filter is cleared.
// LastSearchText is kept, but the direction FindNext uses still comes from the last Find call.
void TRteCustomRichText::OnFind(TFindDialog* sender) {
    if (!sender || !Finder())
        return;
    TRteTextFinder& f = *Finder();
    const TFindOptions options = sender->Options();
    PrepareFinder();
    LastSearchText = sender->FindText();
    f.Wildcard = U'*';
    f.WholeWord = options.Has(frWholeWord);
    f.MatchAttr = RteTMatchAttr{};
    f.SetActPos(GetCPPosition());
    f.MatchMode = MatchModeOf(options);
    const std::u32string text = Utf8ToUtf32(LastSearchText);
    const bool forward = options.Has(frDown);
    if (forward ? f.Next(text) : f.Prev(text)) {
        SelectMatch(f.GetFoundPos(), f.GetFoundLen(), forward);
        Memo()->ShowCursor();
    } else {
        ShowMessage(RteString(RteMsgTextNotFound));
    }
    IgnoreAllMouseEvents();
}

// A first press finds and replaces at once. When the finder holds no match, the search below
// selects the next one, the check further down sees that selection as the finder's match, and
// replaces it. For example, with "cat" found at 5 and "dog" given, the text at 5 to 8 becomes
// "dog" and the next search resumes at 8.
void TRteCustomRichText::OnReplace(TFindDialog* sender) {
    auto* dialog = dynamic_cast<TReplaceDialog*>(sender);
    if (!dialog || !Finder())
        return;
    TRteRTFTextInput& m = *Memo();
    TRteTextFinder& f = *Finder();
    const TFindOptions options = dialog->Options();
    const std::u32string findText = Utf8ToUtf32(dialog->FindText());
    const std::u32string replaceText = Utf8ToUtf32(dialog->ReplaceText());
    PrepareFinder();
    f.WholeWord = options.Has(frWholeWord);
    // The search for the next match takes the dialog's options too: a match of another case is
    // never replaced when the person asked for the case to match.
    f.Wildcard = U'*';
    f.MatchMode = MatchModeOf(options);
    // Only a finder holding no match searches here. Otherwise the match from the last Find or
    // Replace press is the one considered for replacement.
    if (f.GetFoundLen() == 0 && GetFinder()->Next(findText))
        SetSelPosLen(f.GetFoundPos(), f.GetFoundLen());
    // start and length describe the last replacement made; both stay 0 when none was made.
    int start = 0, length = 0;
    // The position the next search starts at: after the last replacement, so that a replacement
    // that holds the text searched for is not found again.
    int resume = 0;
    int selStart = 0, selLength = 0;
    // Only a selection that is the finder's match of the dialog's text is replaced: text the person
    // selected, the match of an earlier search for another text, or the last replacement still
    // selected after a search that found nothing more, stays as it is.
    if (m.GetSelPosLen(selStart, selLength) && selLength > 0 && f.GetFoundLen() == selLength &&
        f.GetFoundPos() == selStart && f.SearchText == findText.substr(0, FinderTextLimit)) {
        start = selStart;
        SetSelText(replaceText);
        length = int(replaceText.size());
        resume = start + length;
        f.SetActPos(resume);
    }
    // The guard's destructor runs on every way out of this block, exceptions included, and
    // restores the display after the bulk replacement.
    if (options.Has(frReplaceAll)) {
        struct TAfterAll {
            TRteCustomRichText& C;
            ~TAfterAll() {
                C.Memo()->DeferTopOffset = false;
                C.HideSelection();
                C.Refresh();
            }
        } after{*this};
        f.Wildcard = U'*';
        f.MatchAttr = RteTMatchAttr{};
        // Replace All starts at the caret, not at the position a single replacement above set.
        f.SetActPos(GetCPPosition());
        f.MatchMode = MatchModeOf(options);
        // The finder changes the text itself: the change runs inside the control's change
        // protocol, so that a replacement marks the document modified (and a read-only one is
        // left alone).
        if (Changing()) {
            // Afterwards start and length take the finder's last found position and length, so the
            // caret ends up at the last replacement.
            const int replaced = f.ReplaceAll(findText, replaceText);
            if (replaced > 0) {
                start = f.GetFoundPos();
                length = f.GetFoundLen();
                resume = start + length;
                Changed();
            }
        }
    }
    // After the replacement with a forward search and before it otherwise, which matches what
    // SelectMatch does for finds.
    m.SetCPPosition(options.Has(frDown) ? start + length : start);
    f.SetActPos(resume);
    ShowCursor();
}

// Searches the whole document from its start, or from its end when backward, whatever the caret
// position. Whole-word and match mode stay as the finder last had them. The text and direction are
// kept for FindNext.
bool TRteCustomRichText::Find(const std::string& text, bool backward) {
    if (!Finder())
        return false;
    LastSearchText = text;
    SearchBackwards = backward;
    PrepareFinder();
    TRteTextFinder& f = *Finder();
    f.Wildcard = U'*';
    const std::u32string t = Utf8ToUtf32(text);
    bool found = false;
    if (backward) {
        f.ToEnd();
        found = f.Prev(t);
    } else {
        f.ToStart();
        found = f.Next(t);
    }
    if (found) {
        SelectMatch(f.GetFoundPos(), f.GetFoundLen(), !backward);
        Memo()->CheckCursor();
    }
    return found;
}

// Repeats the last search from the caret. Because SelectMatch put the caret past the previous
// match, each call finds the next one. It returns false and leaves the selection alone when
// nothing more is found.
bool TRteCustomRichText::FindNext() {
    if (!Finder())
        return false;
    PrepareFinder();
    TRteTextFinder& f = *Finder();
    f.Wildcard = U'*';
    f.SetActPos(GetCPPosition());
    const std::u32string t = Utf8ToUtf32(LastSearchText);
    const bool found = SearchBackwards ? f.Prev(t) : f.Next(t);
    if (found) {
        SelectMatch(f.GetFoundPos(), f.GetFoundLen(), !SearchBackwards);
        Memo()->CheckCursor();
    }
    return found;
}

void TRteCustomRichText::ShowMessage(const std::string& text) {
    // Both the text and the application title are cut to their first 255 bytes.
    RteMessageBox(Window(), text.substr(0, 255), Application()->GetTitle().substr(0, 255), rtembOK);
}

// ---- files -----------------------------------------------------------------------------------------------

void TRteCustomRichText::Load() {
    // The environment's OnLoad hook may do the whole job: when it sets done, no dialog is shown
    // and nothing below runs.
    if (FZERozivEnviroment && FZERozivEnviroment->OnLoad) {
        bool done = false;
        FZERozivEnviroment->OnLoad(FZERozivEnviroment, this, done);
        if (done)
            return;
    }
    // LoadDialogOpen stops a second Load from starting while this one's dialog is still open.
    if (ReadOnly() || LoadDialogOpen)
        return;
    TRteRTFTextInput& m = *Memo();
    // Set before Changing so that a refused change leaves this error behind.
    m.LastError = ecNoChangeAllowed;
    if (!Changing())
        return;
    SetWorkOnText(rteBody);
    TRteOpenDialog dialog(Window());
    dialog.InitialDir = InitialDir;
    dialog.Filter = RteString(RteMsgFileFilter);
    dialog.FilterIndex = FilterIndexOf(TextLoadFormat());
    dialog.Options = TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofNoReadOnlyReturn};
    // Constructed before LoadDialogOpen is set, so every return below, cancel and failure
    // included, clears the flag. It also releases PaintHold, repaints and restores the Enabled
    // value captured here.
    struct TAfterLoad {
        TRteCustomRichText& C;
        bool Enabled;
        ~TAfterLoad() {
            TRteRTFTextInput& m = *C.Memo();
            m.PaintHold = false;
            m.Set_TopOffset(nullptr);
            C.Repaint();
            m.ShowCursor();
            C.LoadDialogOpen = false;
            C.Enabled = Enabled;
        }
    } after{*this, Enabled};
    LoadDialogOpen = true;
    if (!dialog.Execute()) {
        m.LastError = ecUserBreak;
        return;
    }
    ProcessEvents();
    // Painting is held while the document is cleared and refilled; the guard releases it.
    m.PaintHold = true;
    // Any std::exception from clearing or loading is recorded as ecEndOfFile and not passed on to
    // the caller.
    try {
        Clear();
        m.KeepCursorAfterLoad = true;
        LoadFromFile(dialog.FileName);
        SetCPPosition(0);
        SetModified(false);
        SetLastFilename(dialog.FileName);
        m.LastError = ecOK;
    } catch (const std::exception&) {
        m.LastError = ecEndOfFile;
    }
}

// Unlike Load, a read-only control returns here without touching LastError.
void TRteCustomRichText::Insert() {
    TRteRTFTextInput& m = *Memo();
    if (ReadOnly())
        return;
    if (!Changing()) {
        m.LastError = ecNoChangeAllowed;
        return;
    }
    m.LastError = ecOK;
    SetWorkOnText(rteBody);
    TRteOpenDialog dialog(Window());
    dialog.InitialDir = InitialDir;
    dialog.Filter = RteString(RteMsgFileFilter);
    dialog.FilterIndex = FilterIndexOf(TextLoadFormat());
    dialog.Options = TOpenOptions{ofHideReadOnly, ofNoChangeDir, ofNoReadOnlyReturn};
    // The guard calls Changed on every exit once Changing has succeeded, a cancelled dialog
    // included, which keeps the change protocol paired.
    struct TAfterInsert {
        TRteCustomRichText& C;
        ~TAfterInsert() {
            TRteRTFTextInput& m = *C.Memo();
            C.Changed();
            m.PaintHold = false;
            m.Set_TopOffset(nullptr);
            m.ShowCursor();
            C.Repaint();
        }
    } after{*this};
    if (!dialog.Execute()) {
        m.LastError = ecUserBreak;
        return;
    }
    ProcessEvents();
    m.PaintHold = true;
    {
        // The load inserts the file's paragraphs at the cursor. The engine loads, not the
        // control: the document keeps its own file name, so that Save never writes over the file
        // that was inserted.
        TValueScope<TRteUndoKind> inserting(m.InsertUndoKind, rteutPaste);
        m.SelectedTextObj = nullptr;
        // TValueScope restores the memo's undo kind when the block ends, so only this load is
        // recorded as a paste.
        m.LoadFromFile(dialog.FileName);
    }
    GetCharAttr();
    // The throw happens after the guard's cleanup is queued, so the display is restored while the
    // exception unwinds.
    if (m.LastError != ecOK)
        throw ERteLoadError("The file " + dialog.FileName + " could not be loaded (error " +
                            std::to_string(int(m.LastError)) + ")");
}

void TRteCustomRichText::SaveAs(std::string& fileName) {
    // Cleared first, so the caller gets an empty name when a hook handles the save, the dialog is
    // cancelled or the save fails.
    fileName.clear();
    if (FZERozivEnviroment && FZERozivEnviroment->OnSaveAs) {
        bool done = false;
        FZERozivEnviroment->OnSaveAs(FZERozivEnviroment, this, done);
        if (done)
            return;
    }
    TRteRTFTextInput& m = *Memo();
    SetWorkOnText(rteBody);
    TRteSaveDialog dialog(Window());
    dialog.InitialDir = InitialDir;
    dialog.Filter = RteString(RteMsgFileFilter);
    dialog.FilterIndex = FilterIndexOf(TextSaveFormat());
    m.LastError = ecOK;
    try {
        if (dialog.Execute()) {
            std::string name = dialog.FileName;
            if (ExtractFileExt(name).empty())
                name += dialog.FilterIndex == 2 ? ".HTM" : dialog.FilterIndex == 3 ? ".TXT" : ".RTF";
            SaveToFile(name);
            if (m.LastError == ecOK)
                fileName = name;
            // The last file name is recorded even when the save reported an error.
            SetLastFilename(name);
        } else {
            m.LastError = ecUserBreak;
        }
        if (m.LastError == ecOK)
            SetModified(false);
    } catch (const std::exception&) {
        m.LastError = ecEndOfFile;
    }
}

void TRteCustomRichText::Save() {
    // As with Load, the environment's OnSave hook may take over the save completely.
    if (FZERozivEnviroment && FZERozivEnviroment->OnSave) {
        bool done = false;
        FZERozivEnviroment->OnSave(FZERozivEnviroment, this, done);
        if (done)
            return;
    }
    const std::string last = GetLastFilename();
    if (!last.empty()) {
        SaveToFile(last);
        if (Memo()->LastError == ecOK)
            SetModified(false);
        return;
    }
    std::string name;
    // SaveAs returns an empty name on cancel or failure. Recording it clears the last file name,
    // so the next Save asks again.
    SaveAs(name);
    SetLastFilename(name);
}

bool TRteCustomRichText::CanClose() {
    TRteRTFTextInput& m = *Memo();
    m.LastError = ecOK;
    // Yes saves and the result follows that save's LastError. No clears the modified flag so that
    // later checks do not ask again. Cancel, or any other answer, makes the method return false.
    if (Modified()) {
        switch (RteMessageBox(Window(), RteString(RteMsgSaveChanged), Application()->GetTitle(),
                              rtembYesNoCancel)) {
        case IDYES:
            Save();
            break;
        case IDNO:
            SetModified(false);
            break;
        default:
            m.LastError = ecUserBreak;
            break;
        }
    }
    return m.LastError == ecOK;
}

// ---- pictures, font and printing ---------------------------------------------------------------------

TRteObject* TRteCustomRichText::InsertGraphicDialog(const std::string& filter) {
    // A read-only control returns null without changing LastError, like Insert does.
    TRteRTFTextInput& m = *Memo();
    if (ReadOnly())
        return nullptr;
    if (!Changing()) {
        m.LastError = ecNoChangeAllowed;
        return nullptr;
    }
    SetWorkOnText(rteBody);
    TRteOpenPictureDialog dialog(Window());
    dialog.InitialDir = InitialDir;
    dialog.Filter = filter;
    dialog.Options = TOpenOptions{ofNoChangeDir};
    TRteObject* result = nullptr;
    if (dialog.Execute()) {
        RteObjectsInit();
        std::unique_ptr<TRteObject> object =
            RteLoadObjectFromFile(this, dialog.FileName, InsertGraphicAsLink);
        InitialDir = ExtractFilePath(dialog.FileName);
        InsertGraphicAsLink = false;
        if (object) {
            object->SetWriteRTFMode(TRteObject::wobBoth);
            object->Font().SetStyle(0);
            object->SetParentColor(false);
            object->SetParentFont(false);
            // The QPointer follows the object after its ownership moves into the object list. If
            // the object is destroyed on the way in, the result stays null.
            const QPointer<TRteObject> inserted(object.get());
            // A return of zero from Insert counts as failure and leaves the result null.
            if (TextObjects()->Insert(std::move(object)) != 0)
                result = inserted.data();
        }
    }
    if (result)
        Changed();
    return result;
}

TRteObject* TRteCustomRichText::InsertGraphicAsLinkDialog(const std::string& filter) {
    // Set before the shared dialog reads it, so this picture is inserted as a link.
    InsertGraphicAsLink = true;
    TRteObject* result = InsertGraphicDialog(filter);
    if (result)
        Changed();
    return result;
}

bool TRteCustomRichText::FontSelect() {
    if (!Changing())
        return false;
    TRteRTFTextInput& m = *Memo();
    TRteFontDialog dialog(Window());
    // The dialog lists printer fonts when at least one printer is installed.
    if (RteTPrinter && !RteTPrinter->Printers().empty())
        dialog.Device = fdPrinter;
    // When the selection mixes fonts or sizes, the dialog starts with no face or size chosen
    // instead of showing one of them.
    if (IsSelected()) {
        TRteBlockAttribute block;
        m.GetBlockAttr(block, true);
        if (block.FontDiffers)
            dialog.Options.Include(fdNoFaceSel);
        if (block.SizeDiffers)
            dialog.Options.Include(fdNoSizeSel);
    }
    // Refreshes the control's font from the current attributes before the dialog copies it.
    UpdateFontValues();
    dialog.Font.Assign(Font());
    bool applied = false;
    if (dialog.Execute()) {
        ApplyFont(dialog.Font);
        Changed();
        applied = true;
    }
    // Called whether or not the dialog was confirmed, which pairs it with the Changing call at the
    // top.
    Changed();
    return applied;
}

bool TRteCustomRichText::PrintDialog() {
    TRtePrintDialog dialog(Window());
    // At least one page, so the page range offered stays valid for an empty document.
    const int pages = std::max(CountPages(), 1);
    dialog.Options = TPrintDialogOptions{poPageNums};
    dialog.PrintRange = prAllPages;
    dialog.MinPage = 1;
    dialog.MaxPage = pages;
    dialog.FromPage = 1;
    dialog.ToPage = pages;
    dialog.Copies = 1;
    dialog.Collate = true;
    if (!dialog.Execute())
        return false;
    // In WYSIWYG mode the layout is redone before printing, so the page count and breaks reflect
    // the selected printer.
    if (WYSIWYG())
        ReformatAll();
    TRtePrinterEngine& engine = *PrintEngine();
    engine.PageRange = rterAllPages;
    int first = dialog.FromPage, last = dialog.ToPage;
    if (dialog.PrintRange == prAllPages) {
        first = 1;
        // Counted again after the reformat, so an all-pages print covers the pages as they are
        // laid out now.
        last = std::max(CountPages(), 1);
    }
    const int copies = std::max(dialog.Copies, 1);
    if (dialog.Collate) {
        // One document per copy, each with all its pages.
        engine.NumberOfCopies = 1;
        for (int i = 0; i < copies; ++i)
            PrintPages(first, last);
    } else {
        // Uncollated copies are left to the engine in a single print call. For example, 3 copies
        // of pages 1 to 2 collated print 1, 2 three times over, one call per copy.
        engine.NumberOfCopies = copies;
        PrintPages(first, last);
    }
    return true;
}

bool TRteCustomRichText::PrinterSetup() {
    TRtePrinterSetupDialog dialog(Window());
    const bool confirmed = dialog.Execute();
    // The layout is only redone in WYSIWYG mode and when the selected printer differs from
    // RtePrinterName.
    if (confirmed && WYSIWYG() && RteTPrinter && RteTPrinter->SelectedPrinter() != RtePrinterName)
        ReformatAll();
    return confirmed;
}

} // namespace kx
