// The editor control's spelling walk for a checker outside the control: the words of the document
// one by one through the control's finder, the word found selected and replaced.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/ValueScope.h"

namespace kx {

namespace {

// The finder on the engine's text.
void AttachFinder(TRteTextFinder& f, TRteRTFTextInput& m) {
    // Called before each step so the finder reads the engine's current FirstPar and header.
    f.TextStore = &m;
    f.Header = m.Header();
    f.FirstPar = m.FirstPar;
}

} // namespace

void TRteCustomRtfEdit::Spell_FromStart() {
    TRteTextFinder& f = *EditFinder();
    AttachFinder(f, *Memo());
    f.ToStart();
    FSpellFromCursor = false;
    FSpellWordsFound = false;
}

void TRteCustomRtfEdit::Spell_FromCursorPos() {
    FSpellFromCursor = true;
}

bool TRteCustomRtfEdit::Spell_GetNextWord(std::u32string& word) {
    TRteRTFTextInput& m = *Memo();
    TRteTextFinder& f = *EditFinder();
    AttachFinder(f, m);
    // Until a word has been found the walk starts again from the beginning on every call;
    // Spell_FromStart clears that flag.
    if (!FSpellWordsFound)
        f.ToStart();
    f.Wildcard = U'*';
    f.EndChar = U' ';
    f.EndAtWord = true;
    f.IgnoreHidden = true;
    f.UseOldValues = false;
    // The from-cursor request is used once: the finder jumps to the cursor and later calls go on
    // from the finder's own position.
    if (FSpellFromCursor)
        f.SetActPos(m.GetCpPosition());
    FSpellFromCursor = false;
    word.clear();
    // With "*" as pattern, a blank as end character and word ending on, each match is one word;
    // empty matches are skipped, and an exhausted finder returns false with an empty word.
    while (f.Next(U"*")) {
        word = f.GetFoundText();
        if (!word.empty()) {
            FSpellWordsFound = true;
            return true;
        }
    }
    word.clear();
    return false;
}

void TRteCustomRtfEdit::Spell_SelectWord() {
    TRteRTFTextInput& m = *Memo();
    const TRteTextFinder& f = *EditFinder();
    const int pos = f.GetFoundPos(), len = f.GetFoundLen();
    if (len > 0) {
        m.SetCPPosition(pos);
        m.SetSelPosLen(pos, len);
    }
    ShowCursor();
    // Setting the flag makes the next Spell_GetNextWord start at the cursor and Spell_ReplaceWord
    // type over the selection.
    FSpellFromCursor = true;
}

void TRteCustomRtfEdit::Spell_SelectWordXY(int& x, int& y) {
    Spell_SelectWord();
    TRteRTFTextInput& m = *Memo();
    TParagraph* par = nullptr;
    TLine* line = nullptr;
    int pos = 0;
    x = y = 0;
    const TRteTextFinder& f = *EditFinder();
    // x and y stay 0 when the found position cannot be resolved; y is the bottom of the cursor
    // line in screen pixels.
    if (!m.InternSetPosition(f.GetFoundPos(), 0, 0, 0, par, line, pos) || !line)
        return;
    x = m.Get_X_from_Cp(par, line, pos);
    if (m.CPLine)
        y = m.TwipToScreen(m.CPLine->Y + m.CPLine->Height - m.ScrollY) + m.ViewTop;
}

int TRteCustomRtfEdit::Spell_TopPosition() {
    TRteRTFTextInput& m = *Memo();
    // Which selection line is used depends on SelReversed; without a selection the cursor line
    // counts.
    TLine* line = m.SelReversed ? m.SelLine1 : m.SelLine2;
    if (!line)
        line = m.CPLine;
    if (!line)
        return 0;
    return m.TwipToScreen(line->Y + line->Height - m.ScrollY) + m.ViewTop;
}

void TRteCustomRtfEdit::Spell_ReplaceWord(const std::u32string& word) {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    TRteTextFinder& f = *EditFinder();
    {
        // ProgrammaticInsert is true for this block and restored when it ends, also on an
        // exception.
        TValueScope<bool> program(m.ProgrammaticInsert, true);
        if (!FSpellFromCursor) {
            // The word found, replaced in its own attribute; the walk goes on after it.
            const int pos = f.GetFoundPos();
            f.SetFoundText(word);
            m.MarkForReformat(f.CurPar);
            m.ReformatText(true);
            // The cursor goes behind the replacement: found position plus the new word's length.
            m.SetCPPosition(pos + int(word.size()));
        } else {
            // The selected word (Spell_SelectWord) is typed over.
            m.ExInput(word, false);
        }
    }
    m.RePaint();
    Changed();
}

} // namespace kx
