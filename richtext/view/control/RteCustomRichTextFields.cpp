// The rich-text control's fields: insert points (a character with afsIsInsertpoint whose object
// number is the field's number in the engine's insert-point list) followed by their field text
// (afsAutomatic, same number), edit fields between the RteEditFieldStart and RteEditFieldEnd insert
// points, and field objects (page numbers, dates, tags) embedded in the text.
#include "richtext/view/control/RteCustomRichText.h"
#include "richtext/view/control/RteCustomRichTextScopes_p.h"
#include "richtext/view/control/RteTextPlace_p.h"
#include "richtext/view/input/RteObjectEnv.h"

#include "richtext/model/objects/RteObjectField.h"
#include "richtext/model/store/RteGlobals.h"
#include "richtext/model/store/RteList.h"
#include "richtext/model/store/ValueScope.h"

#include "platform/core/StringList.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

namespace {

bool IsInsertPoint(const TAttr& a) {
    return a.Style.Has(afsIsInsertpoint);
}

// True both for the insert point itself and for the automatic field text that follows it with the
// same number.
bool IsField(const TAttr& a) {
    return a.Style.Has(afsIsInsertpoint) || a.Style.Has(afsAutomatic);
}

// A place at a paragraph end holds no character, so it never counts as part of a field.
bool IsFieldAt(const TRtePlace& p) {
    return !p.AtParEnd() && IsField(p.Attr());
}

// Puts a field object into the text at the cursor as an in-line object character with the writing
// attribute, through the control's object environment with its positioned mode off.
void InsertInlineObject(TRteObjectEnv& env, std::unique_ptr<TRteObject> object) {
    // The scope restores PositionedInsert after the insertion, so the environment's own mode is
    // left as it was.
    TValueScope<bool> inLine(env.PositionedInsert, false);
    env.Insert(TRteObjectSource(std::move(object)));
}

} // namespace

// ---- creating fields -------------------------------------------------------------------------------------

void TRteCustomRichText::InputInsertpoint(char32_t ch, int number, const std::u32string& text) {
    // When Changing refuses, nothing is inserted and Changed is not called.
    if (!Changing())
        return;
    Memo()->SetInsertPoint(ch, number, text, std::string(), std::string());
    Changed();
}

void TRteCustomRichText::InputField(char32_t ch, const std::u32string& text, const std::string& name) {
    if (!Changing())
        return;
    // The number passed is 0, the same value InputEditField passes for the start point whose
    // returned number it then gives to the end point.
    Memo()->SetInsertPoint(ch, 0, text, name, std::string());
    Changed();
}

void TRteCustomRichText::InputFieldCommand(char32_t ch, const std::u32string& text, const std::string& name,
                                           const std::string& command) {
    if (!Changing())
        return;
    Memo()->SetInsertPoint(ch, 0, text, name, command);
    Changed();
}

// The start and end points share one number, which is how WalkFieldAtCP pairs them.
void TRteCustomRichText::InputEditField(const std::string& name, const std::u32string& text, bool select) {
    TRteRTFTextInput& m = *Memo();
    // Taken before anything is inserted: one past the caret is the first character after the start
    // point. With the caret at 10 and the text "abc", the selection covers 11 to 14.
    const int start = select ? GetCPPosition() + 1 : 0;
    const int number = m.SetInsertPoint(RteEditFieldStart, 0, text, name, std::string());
    m.SetInsertPoint(RteEditFieldEnd, number, std::u32string(), std::string(), std::string());
    if (select) {
        SetSelPosLen(start, int(text.size()));
        TParagraph* par = nullptr;
        TLine* line = nullptr;
        int pos = 0;
        // The position is turned into a paragraph, line and offset, and the caret is moved there
        // only when that succeeds.
        if (m.InternSetPosition(start, 0, 0, 0, par, line, pos)) {
            m.CPPar = par;
            m.CPLine = line;
            m.CPPos = pos;
            m.ShowCursor();
        }
    }
    Changed();
}

// ---- field objects
// ---------------------------------------------------------------------------------------------

void TRteCustomRichText::InputTextFieldName(const std::string& name) {
    auto field = std::make_unique<TRteObjectField>(this);
    field->SetFieldName(name);
    InsertInlineObject(*TextObjects(), std::move(field));
    Changed();
}

void TRteCustomRichText::InputTextField(TRteTextFieldType kind) {
    // The names are indexed by the numeric value of kind, so a kind with value 4 inserts "DATE". A
    // value past the table inserts nothing, but Changed is still called.
    static const char* const names[] = {"PAGE", "NEXTPAGE", "PRIORPAGE", "NUMPAGES", "DATE", "TIME"};
    const auto index = std::size_t(kind);
    if (index < std::size(names))
        InputTextFieldName(names[index]);
    Changed();
}

void TRteCustomRichText::InputTagField(const std::string& tag, const std::string& code, bool right,
                                       bool left) {
    auto field = std::make_unique<TRteTagField>(this);
    field->SetTag(tag);
    // The code is wrapped in angle brackets, so "b" is stored as "<b>".
    field->SetCode("<" + code + ">");
    TRteTagField::TRteObjectFieldFrameOpt options;
    if (right)
        options |= TRteTagField::rtefoCornersRight;
    if (left)
        options |= TRteTagField::rtefoCornersLeft;
    // A full box is drawn only when neither corner side was asked for. The back and frame colours
    // are set in every case.
    if (!right && !left)
        options |= TRteTagField::rtefoBox;
    options |= TRteTagField::rtefoBackColor;
    options |= TRteTagField::rtefoFrameColor;
    field->SetBoxOpt(options);
    InsertInlineObject(*TextObjects(), std::move(field));
    Changed();
}

// ---- reading fields
// ----------------------------------------------------------------------------------------

std::string TRteCustomRichText::GetFieldName(int number) const {
    std::string name, command;
    // Returns an empty name when the number is not in the insert-point list.
    return Memo()->InsertPointList->Get(number, name, command) ? name : std::string();
}

std::string TRteCustomRichText::ReadFieldCommand(int number) const {
    std::string name, command;
    return Memo()->InsertPointList->Get(number, name, command) ? command : std::string();
}

// Only insert points are counted, not their automatic text. Each name is listed once, with the
// field number of its first occurrence stored as the item's object.
void TRteCustomRichText::GetFields(TStrings& list) {
    TRteRTFTextInput& m = *Memo();
    list.Clear();
    for (TParagraph* p = m.FirstPar; p; p = p->Next)
        for (TLine* l = p->FirstLine; l; l = l->Next)
            for (int i = 0; l->HasAttrs() && i < l->Len; ++i) {
                const TAttr& a = l->Attrs[std::size_t(i)];
                if (!IsInsertPoint(a))
                    continue;
                const std::string name = GetFieldName(a.ObjectNo);
                if (list.IndexOf(name) < 0)
                    list.AddObject(name, reinterpret_cast<void*>(std::intptr_t(a.ObjectNo)));
            }
}

// Walks backward from the column through earlier lines and paragraphs. It gives up with an empty
// name at the first line that holds no attributes. A column past the line is clamped: column 20 on
// a line of length 8 starts at 7.
std::string TRteCustomRichText::GetPreviousFieldName(TParagraph* par, TLine* line, int column) {
    if (!par || !line)
        return {};
    for (TParagraph* p = par; p; p = p->Prev) {
        TLine* l = p == par ? line : Memo()->Get_LastLine(p);
        for (; l; l = l->Prev) {
            if (!l->HasAttrs())
                return {};
            const int from = l == line ? std::min(column, l->Len - 1) : l->Len - 1;
            for (int i = from; i >= 0; --i)
                if (IsInsertPoint(l->Attrs[std::size_t(i)]))
                    return GetFieldName(l->Attrs[std::size_t(i)].ObjectNo);
        }
    }
    return {};
}

bool TRteCustomRichText::MoveToField(const std::string& name, bool fromStart) {
    TRteRTFTextInput& m = *Memo();
    // FindString returns 0 for a name that is not in the list, so 0 means no such field.
    const int number = m.InsertPointList->FindString(name);
    if (number == 0 || !m.FirstPar)
        return false;
    // From the caret the search includes the caret's own character. It runs only toward the
    // document end and never wraps around.
    TParagraph* startPar = fromStart ? m.FirstPar : m.CPPar;
    TLine* startLine = fromStart ? m.FirstPar->FirstLine : m.CPLine;
    const int startPos = fromStart ? 0 : m.CPPos;
    if (!startPar || !startLine)
        return false;
    for (TParagraph* p = startPar; p; p = p->Next)
        for (TLine* l = p == startPar ? startLine : p->FirstLine; l; l = l->Next)
            for (int i = l == startLine ? startPos : 0; l->HasAttrs() && i < l->Len; ++i) {
                const TAttr& a = l->Attrs[std::size_t(i)];
                if (IsInsertPoint(a) && a.ObjectNo == number) {
                    m.CPPar = p;
                    m.CPLine = l;
                    m.CPPos = i;
                    m.ShowCursor();
                    return true;
                }
            }
    return false;
}

// The caret may rest on the insert point or anywhere in its field text; either way the field's
// number is read from that character.
bool TRteCustomRichText::ReadFieldAtCP(std::string& name, std::string& text) {
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return false;
    const TRtePlace at{m.CPPar, m.CPLine, m.CPPos};
    if (!IsFieldAt(at))
        return false;
    const int number = at.Attr().ObjectNo;
    name = GetFieldName(number);
    text = m.ReadInsertpointText(0, number);
    return true;
}

std::string TRteCustomRichText::ReadInsertpointText(char32_t ch, int number) {
    return Memo()->ReadInsertpointText(ch, number);
}

std::string TRteCustomRichText::ReadFieldText(const std::string& name) {
    TRteRTFTextInput& m = *Memo();
    const int number = m.InsertPointList->FindString(name);
    return number == 0 ? std::string() : m.ReadInsertpointText(0, number);
}

// ---- selecting and deleting fields ----------------------------------------------------------------------

bool TRteCustomRichText::WalkFieldAtCP(bool remove) {
    // Shared by SelectFieldAtCP and DeleteFieldAtCP. Selecting is refused while a selection
    // already exists, but deleting is not.
    TRteRTFTextInput& m = *Memo();
    if (!m.CPPar || !m.CPLine)
        return false;
    const TRtePlace cursor{m.CPPar, m.CPLine, m.CPPos};
    if (!IsFieldAt(cursor) || (!remove && m.SelPar1 && m.SelPar2))
        return false;
    const int number = cursor.Attr().ObjectNo;
    // Back to the field's insert point, or to where the field number changes.
    TRtePlace start = cursor;
    // For example, with an insert point at 5, text 6 to 8 of the same number and the caret at 7,
    // the walk stops at 5.
    while (!IsInsertPoint(start.Attr())) {
        TRtePlace q = start;
        if (!q.Prev() || !IsFieldAt(q) || q.Attr().ObjectNo != number)
            break;
        start = q;
    }
    const bool editField = IsInsertPoint(start.Attr()) && start.Char() == RteEditFieldStart;
    std::vector<TParagraph*> touched;
    TRtePlace end = start;
    // An edit field runs on through characters of any kind until its matching RteEditFieldEnd. A
    // plain field stops at the first character that is not part of it.
    for (;;) {
        const bool inField = IsFieldAt(end) && end.Attr().ObjectNo == number;
        if (!editField && !inField)
            break;
        const bool closing =
            editField && inField && IsInsertPoint(end.Attr()) && end.Char() == RteEditFieldEnd;
        // Every line the walk crosses is flagged for repainting, whether the field is being
        // selected or deleted.
        end.Line->Flags.Include(listMustPaint);
        // Deletion only marks the characters with afsDelete and clears their field styles;
        // DeleteMarkedChar removes them afterwards. Each paragraph is recorded once, in the order
        // it is met.
        if (TAttr* a = remove ? end.AttrPtr() : nullptr) {
            a->Style.Exclude(afsIsInsertpoint);
            a->Style.Exclude(afsAutomatic);
            a->Style.Include(afsDelete);
            if (touched.empty() || touched.back() != end.Par)
                touched.push_back(end.Par);
        }
        // Next is called before the closing test, so end finishes one place past the field's last
        // character. In the earlier example, the selection covers 5 to 9.
        if (!end.Next() || closing)
            break;
    }
    if (remove) {
        // Every paragraph the field crossed loses its marked characters, not only the cursor's.
        for (TParagraph* p : touched)
            m.DeleteMarkedChar(p);
        m.ReformatText(true);
        m.RePaint();
        Changed();
        return true;
    }
    m.Mark_Selection(start.Par, start.Line, start.Pos, false, false);
    m.Mark_Selection(end.Par, end.Line, end.Pos, true, true);
    // The caret goes back to where it was, not to either end of the new selection.
    m.CPPar = cursor.Par;
    m.CPLine = cursor.Line;
    m.CPPos = cursor.Pos;
    for (TLine* l = m.CPPar->FirstLine; l; l = l->Next)
        m.Paint_line(m.CPPar, l);
    return true;
}

bool TRteCustomRichText::SelectFieldAtCP() {
    return WalkFieldAtCP(false);
}

bool TRteCustomRichText::DeleteFieldAtCP() {
    return WalkFieldAtCP(true);
}

void TRteCustomRichText::DeleteFields() {
    TRteRTFTextInput& m = *Memo();
    if (!Changing())
        return;
    const int remembered = GetCPPosition();
    {
        // The lock holds the screen while every paragraph is scanned and rebuilt. Moving the caret
        // to 0 keeps it off the characters about to be deleted.
        TRteScreenLock lock(*this, true);
        SetCPPosition(0);
        for (TParagraph* p = m.FirstPar; p; p = p->Next)
            for (TLine* l = p->FirstLine; l; l = l->Next)
                for (int i = 0; l->HasAttrs() && i < l->Len; ++i) {
                    TAttr& a = l->Attrs[std::size_t(i)];
                    // The field text stays as plain text; the insert points go.
                    a.Style.Exclude(afsAutomatic);
                    if (IsInsertPoint(a))
                        a.Style.Include(afsDelete);
                }
        // Removes every character marked afsDelete above, in all paragraphs at once.
        DeleteMarkedCharInAllPar();
        Refresh();
        SetCPPosition(remembered);
    }
    Changed();
}

} // namespace kx
