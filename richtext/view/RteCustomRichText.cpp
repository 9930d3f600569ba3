/*
 * Implements the rich-text control's document life cycle, page size and paragraph access on top of
 * the editor base, mostly by working the engine reached through Memo() directly. Clear,
 * LoadFromFile and Set_PageSize end with Changed so that listeners hear of the new content, and
 * Clear then resets the modified flag. File names go through SetLastFilename, so
 * OnChangeLastFilename fires on each clear, file load and file save. Paragraph numbering walks the
 * engine's linked paragraph list and skips paragraphs marked paprIsRightPar, so that such a
 * paragraph counts with the one before it.
 */
#include "richtext/view/RteCustomRichText.h"

#include "richtext/model/TextHeader.h"

#include <filesystem>

namespace kx {

TRteCustomRichText::TRteCustomRichText(TComponent* owner) : TRteCustomRtfEdit(owner) {
    Memo()->Inserting = true;
}

void TRteCustomRichText::Clear() {
    TRteRTFTextInput& m = *Memo();
    m.SetCPPosition(0);
    m.SelectedTextObj = nullptr;
    TRteCustomRtfEdit::Clear();
    m.UpdatePageInfo(true);
    SetLastFilename("");
    // The template is loaded only when a name is set and it names a regular file; the error_code
    // overload returns false instead of throwing, so a missing or unreachable path leaves the
    // document empty.
    if (!TemplateFileName.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(TemplateFileName, ec))
            LoadFromFile(TemplateFileName);
    }
    m.ShowCursor();
    // 255 sets all eight low bits, which include the character (1) and paragraph (2) updates.
    m.UpdateGUI(255);
    Changed();
    // A cleared control is not modified, and that reset is not reported.
    SetModified(false);
}

void TRteCustomRichText::LoadFromStream(TStream& stream) {
    Memo()->SelectedTextObj = nullptr;
    TRteCustomRtfEdit::LoadFromStream(stream);
    Changed();
    if (HandleAllocated())
        Memo()->DoSetVScrollRange();
}

void TRteCustomRichText::LoadFromFile(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    m.SelectedTextObj = nullptr;
    m.LoadFromFile(name);
    // The engine's error is captured right after its load, and the exception is raised only after
    // the name, attributes, cursor and top offset have been updated, so the control stays usable
    // with whatever was read.
    const std::uint8_t error = m.LastError;
    SetLastFilename(name);
    GetCharAttr();
    m.ShowCursor();
    m.Set_TopOffset(nullptr);
    Changed();
    if (error != 0)
        throw ERteLoadError("The file " + name + " could not be loaded (error " + std::to_string(error) +
                            ")");
}

void TRteCustomRichText::SaveToFile(const std::string& name) {
    Memo()->SaveToFile(name);
    SetLastFilename(name);
}

void TRteCustomRichText::SaveSelectionToStream(TStream& stream) {
    TRteRTFTextInput& m = *Memo();
    if (!m.SelPar1 || !m.SelPar2)
        return;
    m.SaveSelectionToStream(stream);
}

void TRteCustomRichText::Loaded() {
    TRteCustomRtfEdit::Loaded();
    SetModified(false);
}

std::string TRteCustomRichText::GetLastFilename() const {
    return Memo()->LastFileName;
}

void TRteCustomRichText::SetLastFilename(const std::string& name) {
    Memo()->LastFileName = name;
    if (OnChangeLastFilename)
        OnChangeLastFilename(this);
}

void TRteCustomRichText::Set_PageSize(int left, int right, int top, int bottom, int width, int height) {
    // A read-only control ignores the whole call, the repaint and Changed included.
    if (!Changing())
        return;
    TRteRTFTextInput& m = *Memo();
    TTextHeader& h = *m.Header();
    constexpr int Keep = -1000;
    if (left != Keep)
        h.SetLeftMargin(left);
    if (right != Keep)
        h.SetRightMargin(right);
    if (top != Keep)
        h.SetTopMargin(top);
    if (bottom != Keep)
        h.SetBottomMargin(bottom);
    if (width != Keep)
        h.SetPageWidth(width);
    if (height != Keep)
        h.SetPageHeight(height);
    if (!WordWrap())
        m.ReformatAll();
    m.Set_TopOffset(nullptr);
    Repaint();
    Changed();
}

void TRteCustomRichText::SetZooming(int value) {
    // The base clamps its input (0 becomes 100, 5 becomes 10), so a raw value that differs from
    // the current zoom can reach the base, be clamped back to the same zoom and stop there, while
    // SetTopOffset below still runs.
    if (value == Zooming())
        return;
    TRteCustomRtfEdit::SetZooming(value);
    Memo()->SetTopOffset();
}

void TRteCustomRichText::SetResizing(int value) {
    if (value == Resizing())
        return;
    TRteCustomRtfEdit::SetResizing(value);
}

void TRteCustomRichText::SetFitToWindowHorz(bool on) {
    if (on == WordWrap())
        return;
    TRteCustomRtfEdit::SetFitToWindowHorz(on);
}

TParagraph* TRteCustomRichText::GetFirstPar() const {
    return Memo()->FirstPar;
}
TParagraph* TRteCustomRichText::GetActivePar() const {
    return Memo()->CPPar;
}

void TRteCustomRichText::SetActivePar(TParagraph* par) {
    TRteRTFTextInput& m = *Memo();
    // nil selects the first paragraph; with an empty list the cursor is left where it was.
    if (!par)
        par = m.FirstPar;
    if (!par)
        return;
    m.CPPar = par;
    m.CPLine = par->FirstLine;
    m.CPPos = 0;
}

int TRteCustomRichText::GetCPParNr() const {
    TParagraph* p = Memo()->CPPar;
    // First steps back to the first paragraph that is not right-marked, then counts every unmarked
    // paragraph from there to the start. With A, B (right-marked), C: the cursor on C gives 2, and
    // the cursor on B steps back to A and gives 1. An empty list gives 0.
    while (p && p->Props.Has(paprIsRightPar) && p->Prev)
        p = p->Prev;
    int n = 0;
    for (; p; p = p->Prev)
        if (!p->Props.Has(paprIsRightPar))
            ++n;
    return n;
}

void TRteCustomRichText::SetCPParNr(int n) {
    TParagraph* p = Memo()->FirstPar;
    // n of 1 or less stays on the first paragraph, and a too large n stops on the last one. With
    // A, B (right-marked), C and n = 2: the walk steps to B without counting, then to C, which
    // brings n to 1 and ends the loop on C.
    while (p && p->Next && n > 1) {
        p = p->Next;
        if (!p->Props.Has(paprIsRightPar))
            --n;
    }
    SetActivePar(p);
    Memo()->ShowCursor();
}

} // namespace kx
