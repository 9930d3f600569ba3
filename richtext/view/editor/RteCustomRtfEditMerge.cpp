// The editor control's mail merge: filling the document's insert points (all, those of one number
// or name) through the engine's OnMailMergeGetText, enumerating them, and turning placeholders
// written as plain text into insert points.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/services/RteTextFinder.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/RteTextPos.h"

#include "platform/core/TextCodec.h"

namespace kx {

namespace {

void DropSelection(TRteRTFTextInput& m) {
    m.Mark_Selection(nullptr, nullptr, 0, false, false);
}

} // namespace

void TRteCustomRtfEdit::MergeText() {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    struct TAfter {
        TRteCustomRtfEdit& E;
        ~TAfter() {
            E.Refresh();
            E.Changed();
        }
    } after{*this};
    DropSelection(m);
    m.MergeFieldChar = 0;
    m.MergeFieldNumber = 0;
    m.MergeText();
    m.SetCPPosition(0);
    SetTopOffset(0);
}

void TRteCustomRtfEdit::FastMergeText() {
    TRteRTFTextInput& m = *Memo();
    m.MergeFieldChar = 0;
    m.MergeFieldNumber = 0;
    m.MergeText();
    m.SetCPPosition(0);
    SetTopOffset(0);
}

void TRteCustomRtfEdit::FastMergeTextFor(char32_t fieldChar, int fieldNumber) {
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    struct TAfter {
        TRteRTFTextInput& M;
        ~TAfter() {
            // The next merge takes every field again.
            M.MergeFieldChar = 0;
            M.MergeFieldNumber = 0;
        }
    } reset{m};
    DropSelection(m);
    m.MergeFieldChar = fieldChar;
    m.MergeFieldNumber = fieldNumber;
    m.MergeText();
    m.SetCPPosition(0);
    Changed();
}

void TRteCustomRtfEdit::MergeTextFor(char32_t fieldChar, int fieldNumber) {
    const int position = GetCPPosition();
    FastMergeTextFor(fieldChar, fieldNumber);
    Memo()->SetCPPosition(position);
    Refresh();
}

void TRteCustomRtfEdit::FastMergeTextForName(const std::string& name) {
    const int number = Memo()->InsertPointList->FindString(name);
    if (number > 0)
        FastMergeTextFor(0, number);
}

void TRteCustomRtfEdit::MergeTextForName(const std::string& name) {
    const int number = Memo()->InsertPointList->FindString(name);
    if (number > 0)
        MergeTextFor(0, number);
}

void TRteCustomRtfEdit::MergeEnumFields(const std::string& name) {
    Memo()->MergeTextNoChange(name);
}

void TRteCustomRtfEdit::MergeCopyText(bool copy) {
    Memo()->MergeCopyText(copy);
}

int TRteCustomRtfEdit::ReplaceTokens(const std::u32string& startToken, const std::u32string& endToken) {
    TRteRTFTextInput& m = *Memo();
    struct TBusy {
        TRteCustomRtfEdit& E;
        bool Hold = E.Memo()->PaintHold;
        explicit TBusy(TRteCustomRtfEdit& e) : E(e) {
            E.Memo()->Busy = true;
            E.Memo()->PaintHold = true;
        }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;
        ~TBusy() {
            E.Memo()->Busy = false;
            E.Memo()->PaintHold = Hold;
            E.Refresh();
        }
    } busy{*this};
    TRteTextFinder finder;
    finder.TextStore = &m;
    finder.Header = m.Header();
    finder.FirstPar = m.FirstPar;
    finder.Wildcard = U'*';
    finder.UseOldValues = true;
    finder.ToStart();
    const std::u32string pattern = startToken + U"*" + endToken;
    while (!startToken.empty() && !endToken.empty() && finder.Next(pattern)) {
        const int pos = finder.GetFoundPos();
        const std::u32string found = finder.GetFoundText();
        m.SetCPPosition(pos);
        // A placeholder that already is a field's text (its second character automatic) stays.
        TParagraph* p = m.CPPar;
        TLine* l = m.CPLine;
        int i = m.CPPos;
        const bool automatic = RteIncPos(p, l, i) && RteGetAttr(l, i).Style.Has(afsAutomatic);
        // A protected placeholder stays as it is: deleting it would lose it, as no field can be
        // put in its place.
        if (automatic || found.size() < startToken.size() + endToken.size() ||
            m.IsProtected(m.CPPar, m.CPLine, m.CPPos))
            continue;
        // The name lies between the two tokens.
        const std::u32string name =
            found.substr(startToken.size(), found.size() - startToken.size() - endToken.size());
        if (name.empty())
            continue;
        const TAttr attr = finder.GetFoundAttr();
        m.DeleteTextAt(m.CPPar, GetCPosInPar(), int(found.size()));
        m.SetCPPosition(pos);
        m.ActAttr = attr;
        m.SetInsertPoint(U'@', 0, name, Utf32ToUtf8(name), std::string());
        // The search goes on after the new field.
        finder.SetActPos(m.GetCpPosition());
    }
    return m.InsertPointList->LastNumber() + 1;
}

} // namespace kx
