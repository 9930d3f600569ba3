// Brackets the rich-text control's programming interface opens and must close on every way out,
// also when an engine operation raises: the screen lock, the store's undo stream and an update.
#pragma once

#include "richtext/view/control/RteCustomRichText.h"

namespace kx {

// LockScreen ... UnLockScreen(restore).
class TRteScreenLock {
public:
    TRteScreenLock(TRteCustomRtfEdit& edit, bool restore) : FEdit(edit), FRestore(restore) {
        FEdit.LockScreen();
    }
    TRteScreenLock(const TRteScreenLock&) = delete;
    TRteScreenLock& operator=(const TRteScreenLock&) = delete;
    ~TRteScreenLock() { FEdit.UnLockScreen(FRestore); }

private:
    TRteCustomRtfEdit& FEdit;
    bool FRestore;
};

// UndoStreamStart(kind) ... UndoStreamEnd: the enclosed changes are one undo step.
class TRteUndoStream {
public:
    TRteUndoStream(TRteRTFText& text, TRteUndoKind kind) : FText(text) { FText.UndoStreamStart(kind); }
    TRteUndoStream(const TRteUndoStream&) = delete;
    TRteUndoStream& operator=(const TRteUndoStream&) = delete;
    ~TRteUndoStream() { FText.UndoStreamEnd(); }

private:
    TRteRTFText& FText;
};

// BeginUpdate ... EndUpdate.
class TRteUpdateBracket {
public:
    explicit TRteUpdateBracket(TRteCustomRtfEdit& edit) : FEdit(edit) { FEdit.BeginUpdate(); }
    TRteUpdateBracket(const TRteUpdateBracket&) = delete;
    TRteUpdateBracket& operator=(const TRteUpdateBracket&) = delete;
    ~TRteUpdateBracket() { FEdit.EndUpdate(); }

private:
    TRteCustomRtfEdit& FEdit;
};

} // namespace kx
