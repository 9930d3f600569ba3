// The editor control's fast paragraph building: text, paragraphs and table rows put into the
// document without Changing, undo records or layout, for programs that build a document in one go
// (usually inside BeginUpdate/EndUpdate, whose end lays everything out once), and appending other
// documents.
#include "richtext/view/editor/RteCustomRtfEdit.h"

#include "richtext/model/services/RteRtfStorage.h"
#include "richtext/model/store/ParProps.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteStrings.h"
#include "richtext/model/store/TextHeader.h"
#include "richtext/model/store/ValueScope.h"

namespace kx {

void TRteCustomRtfEdit::FastInputText(TParProps* props) {
    TRteRTFTextInput& m = *Memo();
    if (props && m.CPPar)
        m.FastInputText(m.CPPar, *props);
}

void TRteCustomRtfEdit::FastAddText(TParProps* props) {
    TRteRTFTextInput& m = *Memo();
    if (!props || !m.CPPar)
        return;
    m.FastAddText(m.CPPar, *props);
    m.CPLine = m.CPPar->FirstLine;
    m.CPPos = 0;
}

void TRteCustomRtfEdit::FastAddTable(int columns, TParProps* props) {
    TRteRTFTextInput& m = *Memo();
    if (!props || !m.CPPar)
        return;
    if (columns > 1)
        m.FastAddTable(m.CPPar, columns, props);
    else
        m.FastAddText(m.CPPar, *props);
    m.CPLine = m.CPPar->FirstLine;
    m.CPPos = 0;
}

void TRteCustomRtfEdit::FastResetAttr() {
    TRteRTFTextInput& m = *Memo();
    m.ActAttr = TAttr{};
    m.ActAttr.Size = std::uint8_t(DefaultFontSize);
    m.ApplyFont(m.DefaultFont());
}

void TRteCustomRtfEdit::FastResetParagraph() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    if (!p)
        return;
    // The format: everything before the paragraph's lines; the lines and the links stay.
    const TParagraph blank;
    p->IndentFirst = blank.IndentFirst;
    p->IndentLeft = blank.IndentLeft;
    p->IndentRight = blank.IndentRight;
    p->SpaceBefore = blank.SpaceBefore;
    p->SpaceAfter = blank.SpaceAfter;
    p->SpaceBetween = blank.SpaceBetween;
    p->NumberStyle = blank.NumberStyle;
    p->NumberLevel = blank.NumberLevel;
    p->Color = blank.Color;
    p->Shading = blank.Shading;
    p->Align = blank.Align;
    p->Style = blank.Style;
    p->ParID = blank.ParID;
    p->Tabs = blank.Tabs;
    p->Border = blank.Border;
    p->Props = blank.Props;
    p->LocalProps = blank.LocalProps;
    m.MarkForReformat(p);
}

void TRteCustomRtfEdit::FastSetPageBreak(bool on) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar)
        return;
    if (on)
        m.CPPar->Props.Include(paprNewPage);
    else
        m.CPPar->Props.Exclude(paprNewPage);
    m.Set_TopOffset(nullptr);
}

TLine* TRteCustomRtfEdit::FastInputParagraph() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    if (!p)
        return nullptr;
    if (p->Props.Has(paprIsTable) && p->Next && p->Next->Props.Has(paprIsTable)) {
        // The next cell of a row built before is reused: it only loses its text.
        p = p->Next;
        for (TLine* l = p->FirstLine; l; l = l->Next) {
            l->Len = 0;
            if (!l->Chars.empty())
                l->Chars[0] = 0;
        }
    } else {
        m.NewParagraph(p, 40);
    }
    p->Props.Exclude(paprNewPage);
    p->Attr = m.ActAttr;
    m.MarkForReformat(p);
    m.CPPar = p;
    m.CPLine = p->FirstLine;
    m.CPPos = 0;
    return m.CPLine;
}

bool TRteCustomRtfEdit::FastInsertParagraph() {
    TRteRTFTextInput& m = *Memo();
    TParagraph* p = m.CPPar;
    if (!p || !m.CPLine || p->Props.Has(paprIsTable))
        return false;
    if (!m.BreakParagraphAt(p, m.CPLine, m.CPPos) || !p->Next)
        return false;
    TParagraph* second = p->Next;
    second->Props.Exclude(paprNewPage);
    m.MarkForReformat(second);
    m.CPPar = second;
    m.CPLine = second->FirstLine;
    m.CPPos = 0;
    return true;
}

bool TRteCustomRtfEdit::FastMoveParagraph(TParagraph* target, bool after) {
    return Memo()->MoveParagraph(target, after);
}

bool TRteCustomRtfEdit::FastDeleteParagraph() {
    return Memo()->DeleteParagraph();
}

bool TRteCustomRtfEdit::FastDeleteLine() {
    return Memo()->DeleteLine();
}

// ---- appending other documents -------------------------------------------------------------------------

void TRteCustomRtfEdit::FastAppendSelfCheck(TRteCustomRtfEdit* source) {
    if (source == this)
        throw Exception(RteString(56533));
}

void TRteCustomRtfEdit::FastAppendText(TRteCustomRtfEdit* source) {
    FastAppendSelfCheck(source);
    if (!source)
        return;
    TRteRTFTextInput& m = *Memo();
    TValueScope<TRteRTFTextIo*> copying(m.CopySource, source->Memo());
    m.FastAppendText(source->Memo()->FirstPar, nullptr);
}

bool TRteCustomRtfEdit::FastAppendActiveLine(TRteCustomRtfEdit* source) {
    FastAppendSelfCheck(source);
    if (!source)
        return false;
    return Memo()->FastAppendActiveLine(source->Memo());
}

void TRteCustomRtfEdit::FastAppendTextWithParID(TRteCustomRtfEdit* source, int id) {
    FastAppendSelfCheck(source);
    if (!source)
        return;
    TRteRTFTextInput& m = *Memo();
    TValueScope<TRteRTFTextIo*> copying(m.CopySource, source->Memo());
    // Whether the text already holds something: an empty source paragraph then still becomes a
    // paragraph of its own instead of being filled into the one before.
    TValueScope<bool> fresh(m.AppendNewParagraph, !m.Empty());
    for (TParagraph* p = source->Memo()->FirstPar; p; p = p->Next) {
        if (p->ParID != std::uint32_t(id))
            continue;
        if (p->Props.Has(paprIsTable) && !p->Props.Has(paprIsRightPar)) {
            // A row's first line brings the whole row.
            m.FastAppendText(p, p->FirstLine);
            while (p->Props.Has(paprIsLeftPar) && p->Next)
                p = p->Next;
        } else {
            for (TLine* l = p->FirstLine; l; l = l->Next)
                m.FastAppendText(p, l);
        }
        m.AppendNewParagraph = true;
    }
}

void TRteCustomRtfEdit::FastAppendTextParID(int id, bool protect) {
    TRteRTFTextInput& m = *Memo();
    m.AppendParID = id;
    m.AppendProtected = protect;
}

void TRteCustomRtfEdit::FastCopyProperties(TRteRTFTextIo* source) {
    if (!source)
        return;
    TRteRTFTextInput& m = *Memo();
    // The outline of levels 1 to 9; level 0 stays.
    for (std::size_t level = 1; level <= 9; ++level) {
        m.OutlineStyles[level] = source->OutlineStyles[level];
        m.OutlineIndents[level] = source->OutlineIndents[level];
    }
    m.Header()->CopyLayoutData(*source->Header());
    // The maps of the source's fonts and colours; the source is not kept, so that a source freed
    // later is never reached (the append calls make their maps again).
    m.CreateMapTables(source);
    m.Header()->ReCalculateTabs();
}

void TRteCustomRtfEdit::FastCopyProperties(TRteCustomRtfEdit* source) {
    FastCopyProperties(source ? static_cast<TRteRTFTextIo*>(source->Memo()) : nullptr);
}

void TRteCustomRtfEdit::FastCopyProperties(TRteRtfStorage* source) {
    FastCopyProperties(source ? source->GetRtfText() : nullptr);
}

} // namespace kx
